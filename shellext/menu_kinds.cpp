/*
 * Holds the table of compression kinds, indexed by kind number, with each kind's keyword, caption
 * and extension list, and answers lookups against it. Paths are classified by taking their
 * extension the way the shell does and searching the lists in kind order. A selection gets a kind
 * only when every path agrees. Captions gain the context-menu suffix in mode 0.
 */
#include "shellext/menu_kinds.h"

#include <cwctype>

namespace pressa::shellext {

const wchar_t kProductTitle[] = L"砾森图片压缩软件(联运版)";
const wchar_t kContextMenuSuffix[] = L"(联运版)";

namespace {

struct KindRow {
    const wchar_t* keyword;
    const wchar_t* caption;
    std::vector<std::wstring> extensions;
};

// Index = kind. Built once at load time and never changed afterwards.
const std::vector<KindRow>& Rows() {
    // Row 0 is the fallback for numbers outside 1 to 8: null keyword, empty caption and empty
    // list. Some extensions appear in two rows, such as gif (kinds 4 and 7) and 3gpp (kinds 6 and
    // 8); lookups that search in kind order take the lower kind.
    static const std::vector<KindRow> rows = {
        {nullptr, L"", {}},
        {L"compressword", L"压缩Word体积", {L"docx"}},
        {L"compressexcel", L"压缩Excel体积", {L"xlsx"}},
        {L"compresspowerpoint", L"压缩PPT体积", {L"pptx"}},
        {L"compressgif", L"压缩GIF体积", {L"gif"}},
        {L"compresspdf", L"压缩PDF体积", {L"pdf"}},
        {L"compressvideo", L"压缩视频体积", {L"mp4", L"avi",  L"mkv",  L"wmv", L"flv",  L"f4v", L"swf",
                                             L"ogv", L"mov",  L"m4v",  L"asf", L"vob",  L"mxf", L"webm",
                                             L"mpg", L"mpeg", L"ps",   L"wtv", L"m2ts", L"m2t", L"mts",
                                             L"ts",  L"3gp",  L"3gpp", L"dv",  L"rmvb", L"rm",  L"m2v"}},
        {L"compressimage",
         L"压缩图片体积",
         {L"aai",   L"art",   L"arw",   L"avs",   L"bpg", L"bmp", L"brf",  L"cals", L"cin",   L"crw",  L"cr2",
          L"cur",   L"dcx",   L"dds",   L"dib",   L"dng", L"dpx", L"exr",  L"emf",  L"fax",   L"fits", L"flif",
          L"gif",   L"hdr",   L"hrz",   L"heic",  L"ico", L"jpg", L"jpeg", L"jng",  L"jp2",   L"j2c",  L"j2k",
          L"mat",   L"miff",  L"mng",   L"mpc",   L"mrw", L"mtv", L"orf",  L"otb",  L"pam",   L"pbm",  L"pcd",
          L"pcds",  L"pcx",   L"pef",   L"pes",   L"pfa", L"pfb", L"pgm",  L"pict", L"pix",   L"png",  L"png8",
          L"png24", L"png32", L"png48", L"png64", L"pnm", L"ppm", L"psb",  L"psd",  L"ptif",  L"pwp",  L"rla",
          L"sct",   L"sgi",   L"sun",   L"svg",   L"tga", L"tif", L"tiff", L"tim",  L"vicar", L"viff", L"wbmp",
          L"webp",  L"wmf",   L"wpg",   L"xbm",   L"xcf", L"xpm"}},
        {L"compressaudio", L"压缩音频体积", {L"3gpp", L"aac", L"ac3", L"aifc", L"aiff", L"amr", L"ape", L"au",  L"caf",
                                             L"dff",  L"dsd", L"dsf", L"dst",  L"flac", L"m4a", L"m4b", L"m4r", L"mka",
                                             L"mmf",  L"mp2", L"mp3", L"ogg",  L"sacd", L"voc", L"wav", L"wma", L"wv"}},
    };
    return rows;
}

// Forces the table into existence while the library loads, so that no handler thread builds it.
[[maybe_unused]] const bool g_rowsReady = !Rows().empty();

// True for kinds 1 to 8; kKindNone and any other number fail.
bool IsKind(CompressKind kind) { return kind >= kFirstKind && kind <= kLastKind; }

}  // namespace

const std::vector<std::wstring>& ExtensionList(CompressKind kind) {
    // Any other number reads row 0's empty list, so callers can iterate over the result without
    // checking the kind first.
    return Rows()[IsKind(kind) ? kind : kKindNone].extensions;
}

const wchar_t* GetKeyword(CompressKind kind) { return IsKind(kind) ? Rows()[kind].keyword : nullptr; }

}  // namespace pressa::shellext

std::wstring GetLowerExtension(const std::wstring& path, bool lower) {
    size_t dot = std::wstring::npos;
    // Scanning stops at the first NUL. A backslash or a blank forgets the dot seen so far, so
    // C:\a.b\file and "a.b c" have no extension, while '/' does not reset it.
    for (size_t i = 0; i < path.size() && path[i] != L'\0'; ++i) {
        if (path[i] == L'\\' || path[i] == L' ') dot = std::wstring::npos;
        else if (path[i] == L'.') dot = i;
    }
    if (dot == std::wstring::npos) return {};
    std::wstring ext = path.substr(dot + 1);
    // The substring runs to the end of the string, so a NUL after the extension, and anything
    // beyond it, is cut off here.
    if (const size_t nul = ext.find(L'\0'); nul != std::wstring::npos) ext.resize(nul);
    if (lower)
        for (wchar_t& c : ext) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return ext;
}

namespace pressa::shellext {

CompressKind CategoryOfPath(const std::wstring& path) {
    const std::wstring ext = GetLowerExtension(path, true);
    if (ext.empty()) return kKindNone;
    // Kinds are tried in number order, so clip.3GPP gives 3gpp and matches kind 6 before kind 8.
    for (CompressKind kind = kFirstKind; kind <= kLastKind; ++kind)
        for (const std::wstring& candidate : Rows()[kind].extensions)
            if (candidate == ext) return kind;
    return kKindNone;
}

CompressKind SelectCategory(const std::vector<std::wstring>& paths) {
    if (paths.empty()) return kKindNone;
    // The first path fixes the kind. {a.docx, b.pdf} gives 1 then 5 and so kKindNone, while
    // {a.docx, b.DOCX} gives kind 1.
    const CompressKind first = CategoryOfPath(paths.front());
    if (first == kKindNone) return kKindNone;
    for (size_t i = 1; i < paths.size(); ++i)
        if (CategoryOfPath(paths[i]) != first) return kKindNone;
    return first;
}

std::wstring GetCaption(CompressKind kind, int mode) {
    std::wstring caption = IsKind(kind) ? Rows()[kind].caption : L"";
    // An empty caption, as for kKindNone, stays empty, so no bare suffix appears.
    if (mode == kModeContextMenu && !caption.empty()) caption += kContextMenuSuffix;
    return caption;
}

std::wstring FormatIconLocation(const std::wstring& modulePath) { return modulePath + L", 0"; }

}  // namespace pressa::shellext
