// Categories, the first-match rule and captions of the Explorer extensions' menu.
#include <gtest/gtest.h>

#include <set>

#include "shellext/menu_kinds.h"

using pressa::shellext::CategoryOfPath;
using pressa::shellext::ExtensionList;
using pressa::shellext::FormatIconLocation;
using pressa::shellext::GetCaption;
using pressa::shellext::GetKeyword;
using pressa::shellext::kKindAudio;
using pressa::shellext::kKindExcel;
using pressa::shellext::kKindGif;
using pressa::shellext::kKindImage;
using pressa::shellext::kKindNone;
using pressa::shellext::kKindPdf;
using pressa::shellext::kKindPowerPoint;
using pressa::shellext::kKindVideo;
using pressa::shellext::kKindWord;
using pressa::shellext::kLastKind;
using pressa::shellext::kModeContextMenu;
using pressa::shellext::kModeExplorerCommand;
using pressa::shellext::kProductTitle;
using pressa::shellext::SelectCategory;

namespace pressa::test {
namespace {

// A path's extension is the text after the last dot of its last backslash-separated component,
// compared without letter case. The path takes the first kind whose list holds that extension, so
// the order of the kinds decides overlaps such as gif and 3gpp.
TEST(MenuKinds, EachPathFallsIntoTheFirstCategoryThatListsItsExtension) {
    struct Case {
        const wchar_t* path;
        CompressKind kind;
    };
    // tar.gz is judged by gz alone, and old.doc gets no kind because only listed extensions count.
    const Case cases[] = {
        {L"C:\\pics\\Photo.JPG", kKindImage},
        {L"C:\\a.gif", kKindGif},        // also an image extension: GIF comes first
        {L"C:\\clip.3gpp", kKindVideo},  // also an audio extension: video comes first
        {L"C:\\song.mp3", kKindAudio},
        {L"C:\\report.docx", kKindWord},
        {L"C:\\sheet.XLSX", kKindExcel},
        {L"C:\\deck.pptx", kKindPowerPoint},
        {L"C:\\scans.pdf", kKindPdf},  // a folder is judged by its name
        {L"C:\\a\\.png", kKindImage},
        {L"C:\\my photos\\a b.jpeg", kKindImage},
        {L"C:\\archive.tar.gz", kKindNone},
        {L"C:\\README", kKindNone},
        {L"C:\\dir.pdf\\README", kKindNone},  // the dot is not in the last component
        {L"C:\\a.pdf x", kKindNone},          // a blank ends an extension
        {L"C:\\trailing.", kKindNone},
        {L"C:\\old.doc", kKindNone},
        {L"", kKindNone},
    };
    for (const Case& c : cases) EXPECT_EQ(CategoryOfPath(c.path), c.kind) << c.path;
}

// The extension is the text after the last dot when that dot lies in the last component and no
// blank follows it; the flag chooses whether letters are lowered. A forward slash is not a
// separator, so dir.d/file yields d/file.
TEST(MenuKinds, ExtensionsAreTakenAsTheShellFindsThem) {
    struct Case {
        const wchar_t* path;
        bool lower;
        const wchar_t* extension;
    };
    const Case cases[] = {
        {L"C:\\Photo.JPG", true, L"jpg"},
        {L"C:\\Photo.JPG", false, L"JPG"},
        {L"C:\\a.tar.gz", true, L"gz"},
        {L"C:\\dir.d\\file", true, L""},
        {L"C:\\dir.d/file", true, L"d/file"},  // only '\' separates components
        {L".png", true, L"png"},
        {L"name.", true, L""},
        {L"a.b c", true, L""},
        {L"a b.c", true, L"c"},
    };
    for (const Case& c : cases) EXPECT_EQ(GetLowerExtension(c.path, c.lower), c.extension) << c.path;
}

// A kind is returned only for a nonempty selection in which every path has the same kind other
// than none. One path without a kind, at any position, or two different kinds give kKindNone.
TEST(MenuKinds, ASelectionGetsAnEntryOnlyWhenEveryPathSharesOneCategory) {
    struct Case {
        std::vector<std::wstring> paths;
        CompressKind kind;
    };
    const Case cases[] = {
        {{}, kKindNone},
        {{L"C:\\a.jpg"}, kKindImage},
        {{L"C:\\a.jpg", L"C:\\b.PNG", L"C:\\c.webp"}, kKindImage},
        {{L"C:\\song.mp3", L"C:\\voice.wav"}, kKindAudio},
        {{L"C:\\a.gif", L"C:\\b.png"}, kKindNone},
        {{L"C:\\clip.3gpp", L"C:\\song.mp3"}, kKindNone},
        {{L"C:\\a.jpg", L"C:\\b.pdf"}, kKindNone},
        {{L"C:\\README", L"C:\\a.jpg"}, kKindNone},
        {{L"C:\\a.jpg", L"C:\\README"}, kKindNone},
        {{L"C:\\a.gif", L"C:\\b.gif"}, kKindGif},
    };
    for (const Case& c : cases) EXPECT_EQ(SelectCategory(c.paths), c.kind) << c.paths.size();
}

// Each kind from Word to Audio has a keyword and a caption; kKindNone and out-of-range values such
// as 9 and -1 get a null keyword and an empty caption.
TEST(MenuKinds, CaptionsAndKeywords) {
    struct Case {
        CompressKind kind;
        const wchar_t* keyword;
        const wchar_t* caption;
    };
    const Case cases[] = {
        {kKindNone, nullptr, L""},
        {kKindWord, L"compressword", L"压缩Word体积"},
        {kKindExcel, L"compressexcel", L"压缩Excel体积"},
        {kKindPowerPoint, L"compresspowerpoint", L"压缩PPT体积"},
        {kKindGif, L"compressgif", L"压缩GIF体积"},
        {kKindPdf, L"compresspdf", L"压缩PDF体积"},
        {kKindVideo, L"compressvideo", L"压缩视频体积"},
        {kKindImage, L"compressimage", L"压缩图片体积"},
        {kKindAudio, L"compressaudio", L"压缩音频体积"},
        {9, nullptr, L""},
        {-1, nullptr, L""},
    };
    for (const Case& c : cases) {
        const wchar_t* keyword = GetKeyword(c.kind);
        EXPECT_EQ(keyword ? std::wstring(keyword) : L"(none)", c.keyword ? c.keyword : L"(none)") << c.kind;
        EXPECT_EQ(GetCaption(c.kind, kModeExplorerCommand), c.caption) << c.kind;
        // The context-menu mode appends a fixed suffix to a nonempty caption, while an empty
        // caption stays empty.
        const std::wstring suffixed = *c.caption ? std::wstring(c.caption) + L"(联运版)" : L"";
        EXPECT_EQ(GetCaption(c.kind, kModeContextMenu), suffixed) << c.kind;
        // Mode 7 gets the same caption as the Explorer command mode, without the suffix.
        EXPECT_EQ(GetCaption(c.kind, 7), c.caption) << "any mode but 0 is the Explorer command's";
    }
    EXPECT_EQ(std::wstring(kProductTitle).size(), 13u);
    // The icon location is the module path followed by a comma, a blank and icon index 0.
    EXPECT_EQ(FormatIconLocation(L"C:\\X\\PressaCmdExt.dll"), L"C:\\X\\PressaCmdExt.dll, 0");
}

// sizes is indexed by kind value, so it needs one size for each kind from kKindNone to kLastKind,
// in that order; the list of kKindNone is empty.
TEST(MenuKinds, ExtensionListsAreWholeLowerCaseAndWithoutRepeats) {
    const size_t sizes[] = {0, 1, 1, 1, 1, 1, 28, 83, 27};
    for (CompressKind kind = kKindNone; kind <= kLastKind; ++kind) {
        const auto& list = ExtensionList(kind);
        EXPECT_EQ(list.size(), sizes[kind]) << kind;
        // Comparing the set's size with the list's size detects any extension repeated within one
        // list.
        EXPECT_EQ(std::set<std::wstring>(list.begin(), list.end()).size(), list.size()) << kind;
        // Only lower-case ASCII letters and digits may appear, so a stored extension holds no dot,
        // blank or upper-case letter.
        for (const std::wstring& ext : list)
            for (const wchar_t c : ext) EXPECT_TRUE((c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9')) << ext;
    }
}

}  // namespace
}  // namespace pressa::test
