/*
 * Holds the image module's fixed tables in one process-wide instance. The constructor fills the
 * names of the modes and fast levels. The format table is built lazily from kRows into the public
 * formats vector. The readable and writable lists, the readable map and FindFormat all derive from
 * GetFormats on each call, so they all read the same table.
 */
#include "modules/image/image_options.h"

#include "services/text.h"

using pressa::services::TranslateText;

namespace {

struct RowDef {
    int32_t id;
    const wchar_t* ext;
    bool readable;
    bool writable;
};

// Aliases that let the flag columns read as read, write or none; R and W are both true.
constexpr bool R = true, W = true, N = false;

// Ids ascend but leave gaps, so an id is not an index into the vector. The gif row carries neither
// flag, so it is never listed as readable or writable here.
constexpr RowDef kRows[] = {
    {0, L"aai", R, W},    {1, L"art", R, W},    {2, L"arw", R, N},    {3, L"avs", R, N},    {5, L"bpg", R, N},
    {6, L"bmp", R, W},    {7, L"brf", N, W},    {8, L"cals", R, N},   {9, L"cin", R, W},    {10, L"crw", R, N},
    {11, L"cr2", R, N},   {13, L"cur", R, N},   {14, L"dcx", R, W},   {15, L"dds", R, W},   {16, L"dib", R, W},
    {17, L"dng", R, N},   {18, L"dpx", R, W},   {20, L"exr", R, W},   {21, L"emf", R, N},   {22, L"fax", R, W},
    {23, L"fits", R, W},  {24, L"flif", R, W},  {25, L"gif", N, N},   {26, L"hdr", R, W},   {28, L"hrz", R, W},
    {29, L"heic", R, N},  {30, L"ico", R, N},   {32, L"jpg", R, W},   {33, L"jpeg", R, W},  {34, L"jng", R, W},
    {35, L"jp2", R, W},   {36, L"j2c", R, W},   {37, L"j2k", R, W},   {39, L"mat", R, W},   {40, L"miff", R, W},
    {41, L"mng", R, W},   {42, L"mpc", R, W},   {43, L"mrw", R, N},   {44, L"mtv", R, W},   {46, L"orf", R, N},
    {47, L"otb", R, W},   {48, L"pam", R, W},   {50, L"pbm", R, W},   {51, L"pcd", R, W},   {52, L"pcds", R, W},
    {53, L"pcx", R, W},   {55, L"pef", R, N},   {56, L"pes", R, N},   {57, L"pfa", R, N},   {58, L"pfb", R, N},
    {59, L"pgm", R, W},   {60, L"pict", R, W},  {61, L"pix", R, N},   {62, L"png", R, W},   {63, L"png8", R, W},
    {64, L"png24", R, W}, {65, L"png32", R, W}, {66, L"png48", R, W}, {67, L"png64", R, W}, {68, L"pnm", R, W},
    {69, L"ppm", R, W},   {70, L"psb", R, W},   {71, L"psd", R, W},   {72, L"ptif", R, W},  {73, L"pwp", R, N},
    {74, L"rla", R, N},   {75, L"sct", R, N},   {76, L"sgi", R, W},   {77, L"sun", R, W},   {78, L"svg", R, N},
    {79, L"tga", R, W},   {80, L"tif", R, W},   {81, L"tiff", R, W},  {82, L"tim", R, N},   {83, L"vicar", R, W},
    {84, L"viff", R, W},  {85, L"wbmp", R, W},  {86, L"webp", R, W},  {87, L"wmf", R, N},   {88, L"wpg", R, N},
    {89, L"xbm", R, W},   {90, L"xcf", R, N},   {91, L"xpm", R, W},
};

// Upper-cases ASCII letters only and leaves digits, so "png24" becomes "PNG24".
std::wstring UpperAscii(const std::wstring& s) {
    std::wstring u = s;
    for (auto& c : u)
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    return u;
}

}  // namespace

CiImageOptions& CiImageOptions::GetInstance() {
    static CiImageOptions* instance = new CiImageOptions();  // lives until the process ends
    return *instance;
}

CiImageOptions::CiImageOptions() {
    fastLevelNames[0] = TranslateText(L"text", L"普通压缩");
    fastLevelNames[1] = L"极限压缩";
    fastLevelNames[2] = L"保证画质";
    modeNames[0] = L"快速压缩";
    modeNames[1] = L"按比例压缩";
    modeNames[2] = L"指定像素(报考专用)";
    modeNames[3] = L"指定大小(报考专用)";
}

const std::vector<ImageFormatRow>& CiImageOptions::GetFormats() {
    // Built once even when the loader thread and the interface thread ask at the same time.
    std::call_once(formatsOnce_, [this] {
        // formats is public; if something has already filled it, the table is left as it is.
        if (!formats.empty()) return;
        for (const auto& def : kRows) {
            ImageFormatRow row;
            row.id = def.id;
            row.ext = def.ext;
            row.extUpper = UpperAscii(def.ext);
            row.readable = def.readable ? 1 : 0;
            row.writable = def.writable ? 1 : 0;
            formats.push_back(row);
        }
    });
    return formats;
}

// Builds a fresh vector on each call; the table itself is not changed.
std::vector<ImageFormatRow> CiImageOptions::GetReadableFormats() {
    std::vector<ImageFormatRow> rows;
    for (const auto& row : GetFormats())
        if (row.readable != 0) rows.push_back(row);
    return rows;
}

std::vector<ImageFormatRow> CiImageOptions::GetWritableFormats() {
    std::vector<ImageFormatRow> rows;
    for (const auto& row : GetFormats())
        if (row.writable != 0) rows.push_back(row);
    return rows;
}

// Keys are the table's lower-case extensions, so a lookup with "JPG" misses.
std::map<std::wstring, std::wstring> CiImageOptions::GetReadableMap() {
    std::map<std::wstring, std::wstring> map;
    for (const auto& row : GetReadableFormats()) map.emplace(row.ext, row.ext);
    return map;
}

// A linear search over the table on every call.
ImageFormatRow CiImageOptions::FindFormat(int32_t id) {
    for (const auto& row : GetFormats())
        if (row.id == id) return row;
    return ImageFormatRow{};
}
