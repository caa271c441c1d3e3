// The Windows side of the menu model and the launcher, linked into the test program itself:
// menu bitmaps, the exact start of Pressa, failure paths, and the portable rules checked
// against the system functions they copy.
#include <gtest/gtest.h>
#include <shlwapi.h>
#include <wincrypt.h>

#include <algorithm>
#include <cwctype>

#include "shellext/menu_kinds.h"
#include "shellext/selection_list.h"
#include "shellext/win/launcher.h"
#include "shellext/win/shell_menu_model.h"

using pressa::shellext::Base64Encode;
using pressa::shellext::DecodeSelectionList;
using pressa::shellext::EncodeSelectionLine;
using pressa::shellext::kKindAudio;
using pressa::shellext::kKindGif;
using pressa::shellext::kKindImage;
using pressa::shellext::kKindNone;
using pressa::shellext::kKindPdf;
using pressa::shellext::kKindWord;
using pressa::shellext::kListNameLength;
using pressa::shellext::kModeContextMenu;
using pressa::shellext::kModeExplorerCommand;
using pressa::shellext::LaunchCommand;

namespace pressa::test {
namespace {

using namespace pressa::shellext::win;
using namespace std::string_literals;

std::wstring ExeFolder() {
    wchar_t buffer[32768];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, 32768);
    std::wstring path(buffer, length);
    return path.substr(0, path.find_last_of(L'\\') + 1);
}

// Uses QueryCommonAppDataPath from the code under test, so these tests look where the launcher
// writes.
std::wstring ListFolderOfLaunches() { return QueryCommonAppDataPath() + L"Pressa\\temp\\"; }

std::vector<std::wstring> ListNames() {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((ListFolderOfLaunches() + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.emplace_back(data.cFileName);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    // Sorting is required by std::set_difference in NewLists.
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadAll(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    // Sizes the buffer with GetFileSize and reads the file in one call. A missing file gives an
    // empty string.
    std::string bytes(GetFileSize(file, nullptr), '\0');
    DWORD got = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(file);
    return bytes;
}

// ---- the portable rules against the system's own ------------------------------------------

TEST(PortableRules, ExtensionsAreFoundAsTheShellFindsThem) {
    // The cases cover upper case, a dot in a directory name, a leading dot, a double extension, a
    // space after the dot, a forward slash, a trailing dot, an empty path, non-ASCII letters and a
    // UNC path.
    const wchar_t* const paths[] = {
        L"C:\\pics\\Photo.JPG",
        L"C:\\dir.d\\README",
        L"C:\\a\\.png",
        L"C:\\a\\archive.tar.gz",
        L"C:\\a\\my file.jpg",
        L"C:\\a\\b.c d",
        L"C:\\a.b/c",
        L"C:\\a\\trailing.",
        L"README",
        L"",
        L".",
        L"C:\\a\\x.Ünï",
        L"\\\\server\\share\\scans.pdf",
    };
    for (const wchar_t* path : paths) {
        const wchar_t* found = PathFindExtensionW(path);
        // PathFindExtensionW points at the dot or at the terminating zero, so the expected value
        // drops the dot and is empty when there is no extension.
        const std::wstring expected = *found == L'.' ? std::wstring(found + 1) : std::wstring();
        // The comparison is exact, so for Photo.JPG the result must keep the shell's case and be
        // "JPG".
        EXPECT_EQ(GetLowerExtension(path, false), expected) << path;
    }
}

TEST(PortableRules, Base64AgreesWithTheSystemCodec) {
    const std::string bytes = "\x43\x00\x3A\x00\x5C\x00\x78\x00\x00\x00\xFF\xFE\x80"s;
    // Every prefix length from 0 to the full 13 bytes is tried, which covers all three remainders
    // of length mod 3 and therefore every padding case.
    for (size_t length = 0; length <= bytes.size(); ++length) {
        const auto* data = reinterpret_cast<const BYTE*>(bytes.data());
        DWORD size = 0;
        // NOCRLF keeps the system output on one line, matching the encoder's single-line result.
        const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
        std::wstring system;
        // For length 0 the system string stays empty, and the encoder must return an empty string
        // too.
        if (length > 0) {
            // The sizing call counts the terminator. After the filling call, size excludes it, so
            // the second resize trims the terminator away.
            ASSERT_TRUE(CryptBinaryToStringW(data, static_cast<DWORD>(length), flags, nullptr, &size));
            system.resize(size);
            ASSERT_TRUE(CryptBinaryToStringW(data, static_cast<DWORD>(length), flags, system.data(), &size));
            system.resize(size);
        }
        const std::string ours = Base64Encode(data, length);
        EXPECT_EQ(std::wstring(ours.begin(), ours.end()), system) << length;
    }
}

TEST(PortableRules, ListLinesDecodeWithTheSystemCodecToThePath) {
    // The paths are ASCII-only, CJK within the BMP, and one containing a character stored as a
    // UTF-16 surrogate pair.
    for (const std::wstring path : {L"C:\\x", L"D:\\照片\\猫.png", L"C:\\emoji \U0001F600.gif"}) {
        // CRLF is appended as the list file does, so the decoder must accept a line exactly as
        // written.
        const std::string line = EncodeSelectionLine(path) + "\r\n";
        DWORD size = 0;
        ASSERT_TRUE(CryptStringToBinaryA(line.c_str(), static_cast<DWORD>(line.size()), CRYPT_STRING_BASE64, nullptr,
                                         &size, nullptr, nullptr));
        std::vector<BYTE> decoded(size);
        ASSERT_TRUE(CryptStringToBinaryA(line.c_str(), static_cast<DWORD>(line.size()), CRYPT_STRING_BASE64,
                                         decoded.data(), &size, nullptr, nullptr));
        // The line carries the UTF-16 path plus its terminating zero: L"C:\\x" is 4 units, so 10
        // bytes. A surrogate pair counts as two units.
        ASSERT_EQ(size, (path.size() + 1) * 2);
        // The wstring constructor stops at the encoded zero terminator.
        EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(decoded.data())), path);
    }
}

// ---- menu model ------------------------------------------------------------------------------

class MenuModelTest : public ::testing::Test {
protected:
    // The test executable's own module supplies the icon resource.
    void SetUp() override { model.Init(GetModuleHandleW(nullptr)); }
    ShellMenuModel model;
};

TEST_F(MenuModelTest, EntriesCarryTheModesPicture) {
    // The vector is pre-filled with three entries to show that BuildEntries sizes it to the count
    // it returns.
    std::vector<MenuEntry> entries(3);
    ASSERT_EQ(model.BuildEntries({L"C:\\a\\Photo.JPG"}, kModeContextMenu, entries), 1);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].caption, L"压缩图片体积(联运版)");
    EXPECT_NE(entries[0].bitmap, nullptr);
    // Context-menu entries carry a bitmap and no icon location; explorer-command entries are the
    // reverse, with "module path, 0" as the location.
    EXPECT_TRUE(entries[0].iconLocation.empty());
    EXPECT_EQ(entries[0].kind, kKindImage);

    ASSERT_EQ(model.BuildEntries({L"C:\\a\\Photo.JPG"}, kModeExplorerCommand, entries), 1);
    EXPECT_EQ(entries[0].caption, L"压缩图片体积");
    EXPECT_EQ(entries[0].bitmap, nullptr);
    EXPECT_EQ(entries[0].iconLocation, ExeFolder() + L"shellext_units_test.exe, 0");

    // An empty selection yields no entries and leaves the vector empty.
    EXPECT_EQ(model.BuildEntries({}, kModeContextMenu, entries), 0);
    EXPECT_TRUE(entries.empty());
}

TEST_F(MenuModelTest, TheMenuBitmapIsMadeOnceAndKeepsTheIconsAlpha) {
    HBITMAP bitmap = model.GetMenuBitmap(GetModuleHandleW(nullptr), kIconResourceId);
    ASSERT_NE(bitmap, nullptr);
    // A second request returns the same handle, so the bitmap is cached by the model rather than
    // rebuilt.
    EXPECT_EQ(model.GetMenuBitmap(GetModuleHandleW(nullptr), kIconResourceId), bitmap);
    EXPECT_EQ(model.GetMenuBitmap(GetModuleHandleW(nullptr), 999), nullptr) << "no such icon";

    DIBSECTION dib = {};
    ASSERT_EQ(GetObjectW(bitmap, sizeof dib, &dib), static_cast<int>(sizeof dib));
    // The bitmap is a 32-bit DIB at the system small-icon size.
    const int size = GetSystemMetrics(SM_CXSMICON);
    EXPECT_EQ(dib.dsBm.bmWidth, size);
    EXPECT_EQ(dib.dsBm.bmHeight, size);
    EXPECT_EQ(dib.dsBm.bmBitsPixel, 32);
    const auto* pixels = static_cast<const RGBQUAD*>(dib.dsBm.bmBits);
    // The icon's rounded corner is transparent and its middle opaque.
    EXPECT_EQ(pixels[0].rgbReserved, 0);
    EXPECT_EQ(pixels[(size / 2) * size + size / 2].rgbReserved, 255);
}

TEST(MenuBitmap, AnIconWithoutAlphaTakesItsAlphaFromTheMask) {
    constexpr int kSize = 16;
    // Colour: opaque-less red everywhere; mask: the left half transparent.
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kSize;
    // A positive height makes this a bottom-up DIB.
    info.bmiHeader.biHeight = kSize;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* colourBits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP colour = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &colourBits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    ASSERT_NE(colour, nullptr);
    auto* rgb = static_cast<RGBQUAD*>(colourBits);
    // RGBQUAD holds blue, green, red, then alpha: red 200 with alpha 0 everywhere, so any opacity
    // has to come from the mask.
    for (int i = 0; i < kSize * kSize; ++i) rgb[i] = RGBQUAD{0, 0, 200, 0};
    std::vector<BYTE> maskRows(kSize * 2, 0);  // 16 pixels = 2 bytes a row
    // In an icon's AND mask a set bit means transparent; 0xFF in each row's first byte covers
    // pixels 0 to 7.
    for (int row = 0; row < kSize; ++row) maskRows[row * 2] = 0xFF;
    HBITMAP mask = CreateBitmap(kSize, kSize, 1, 1, maskRows.data());
    // TRUE marks an icon, so the hotspot values are ignored.
    ICONINFO iconInfo = {TRUE, 0, 0, mask, colour};
    HICON icon = CreateIconIndirect(&iconInfo);
    ASSERT_NE(icon, nullptr);

    HBITMAP bitmap = IconToMenuBitmap(icon, kSize, kSize);
    ASSERT_NE(bitmap, nullptr);
    DIBSECTION dib = {};
    ASSERT_EQ(GetObjectW(bitmap, sizeof dib, &dib), static_cast<int>(sizeof dib));
    const auto* pixels = static_cast<const RGBQUAD*>(dib.dsBm.bmBits);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const RGBQUAD p = pixels[y * kSize + x];
            // The masked half must be entirely zero, while the other half must be fully opaque and
            // keep its red.
            if (x < 8) {
                EXPECT_EQ(p.rgbReserved | p.rgbRed | p.rgbGreen | p.rgbBlue, 0) << x << "," << y;
            } else {
                EXPECT_EQ(p.rgbReserved, 255) << x << "," << y;
                EXPECT_EQ(p.rgbRed, 200) << x << "," << y;
            }
        }
    // The converted bitmap is a separate object that the caller deletes.
    DeleteObject(bitmap);
    DestroyIcon(icon);
    DeleteObject(colour);
    DeleteObject(mask);
}

// ---- the launcher -----------------------------------------------------------------------------

struct Recorded {
    // The hooks are captureless lambdas, so they reach the recorded state through this global.
    std::vector<std::wstring> messages;
    std::vector<LaunchCommand> commands;
    bool failWrites = false;
};
Recorded g_recorded;

class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        model.Init(GetModuleHandleW(nullptr));
        g_recorded = Recorded();
        // Messages and commands are recorded instead of shown or run, and list writes go to the
        // default writer unless failure is requested.
        GetLaunchHooks() = {
            [](const wchar_t* text) { g_recorded.messages.emplace_back(text); },
            [](const LaunchCommand& command) { g_recorded.commands.push_back(command); },
            [](HANDLE file, const std::string& bytes) {
                if (g_recorded.failWrites) {
                    // Part of the list reaches the disk before the failure.
                    DWORD written = 0;
                    // Writes half the list and then reports failure, so the test can check that
                    // the launcher removes the partial file.
                    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size() / 2), &written, nullptr);
                    return false;
                }
                return DefaultLaunchHooks().writeList(file, bytes);
            },
        };
        // An empty file in the executable's folder is enough for the launcher to find the program;
        // RefusalsStartNothingAndWriteNothing deletes it to get the incomplete-install message.
        program = ExeFolder() + L"Pressa.exe";
        HANDLE file = CreateFileW(program.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        CloseHandle(file);
        // Snapshot of the existing lists, so NewLists reports only files written by this test.
        before = ListNames();
    }
    void TearDown() override {
        // Restores the real hooks so later tests start from the defaults.
        GetLaunchHooks() = DefaultLaunchHooks();
        DeleteFileW(program.c_str());
    }

    std::vector<std::wstring> NewLists() const {
        std::vector<std::wstring> now = ListNames(), added;
        std::set_difference(now.begin(), now.end(), before.begin(), before.end(), std::back_inserter(added));
        return added;
    }

    ShellMenuModel model;
    std::wstring program;
    std::vector<std::wstring> before;
};

TEST_F(LauncherTest, ExplorerCommandModeStartsPressaThroughTheSystemsCmdHidden) {
    const std::vector<std::wstring> paths = {L"C:\\a.png", L"C:\\图片\\b.jpg", L"C:\\c.bmp"};
    ASSERT_EQ(LaunchCompressor(kKindImage, paths, kModeExplorerCommand), S_OK);
    ASSERT_EQ(g_recorded.commands.size(), 1u);
    const std::vector<std::wstring> lists = NewLists();
    ASSERT_EQ(lists.size(), 1u);
    const LaunchCommand& command = g_recorded.commands[0];
    // The command goes through the system cmd.exe's start, whose first quoted argument is the
    // window title, hence the empty "" before the program path.
    EXPECT_EQ(command.file, GetSystemFolder() + L"\\cmd.exe");
    EXPECT_EQ(command.parameters, L"/c start \"\" \"" + program + L"\" compressimage " + lists[0]);
    EXPECT_EQ(command.show, SW_HIDE);
    const std::string bytes = ReadAll(ListFolderOfLaunches() + lists[0]);
    EXPECT_EQ(DecodeSelectionList(bytes), paths);
    // The list ends with CRLF after its last line.
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    EXPECT_TRUE(g_recorded.messages.empty());
    DeleteFileW((ListFolderOfLaunches() + lists[0]).c_str());
}

TEST_F(LauncherTest, ContextMenuModeStartsPressaItselfInANormalWindow) {
    ASSERT_EQ(LaunchCompressor(kKindPdf, {L"C:\\x"}, kModeContextMenu), S_OK);
    const std::vector<std::wstring> lists = NewLists();
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_EQ(g_recorded.commands.size(), 1u);
    EXPECT_EQ(g_recorded.commands[0].file, program);
    EXPECT_EQ(g_recorded.commands[0].parameters, L"compresspdf " + lists[0]);
    EXPECT_EQ(g_recorded.commands[0].show, SW_SHOWNORMAL);
    // The exact encoded line for one path, ending in CRLF.
    EXPECT_EQ(ReadAll(ListFolderOfLaunches() + lists[0]), "QwA6AFwAeAAAAA==\r\n");
    DeleteFileW((ListFolderOfLaunches() + lists[0]).c_str());
}

TEST_F(LauncherTest, EveryLaunchWritesANewList) {
    ASSERT_EQ(LaunchCompressor(kKindGif, {L"C:\\a.gif"}, kModeContextMenu), S_OK);
    ASSERT_EQ(LaunchCompressor(kKindGif, {L"C:\\a.gif"}, kModeContextMenu), S_OK);
    const std::vector<std::wstring> lists = NewLists();
    ASSERT_EQ(lists.size(), 2u);
    for (const std::wstring& name : lists) {
        // Names are exactly kListNameLength ASCII letters and digits, and two launches with
        // identical input still produce two separate files.
        EXPECT_EQ(name.size(), kListNameLength);
        EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](wchar_t c) { return c < 128 && std::iswalnum(c); }))
            << name;
        DeleteFileW((ListFolderOfLaunches() + name).c_str());
    }
}

TEST_F(LauncherTest, NothingStartsWhenTheListCannotBeWrittenWhole) {
    g_recorded.failWrites = true;
    // A partial write is reported as E_INVALIDARG, nothing is started, and no list remains.
    EXPECT_EQ(LaunchCompressor(kKindAudio, {L"C:\\a.mp3", L"C:\\b.mp3"}, kModeContextMenu), E_INVALIDARG);
    EXPECT_TRUE(g_recorded.commands.empty());
    EXPECT_TRUE(NewLists().empty()) << "the partial list must be deleted";
}

TEST_F(LauncherTest, RefusalsStartNothingAndWriteNothing) {
    struct Case {
        CompressKind kind;
        bool removeProgram;
        const wchar_t* message;
    };
    // kKindNone and a value one past kKindAudio are refused silently, while a missing program file
    // produces exactly one message.
    const Case cases[] = {
        {kKindNone, false, nullptr},
        {kKindAudio + 1, false, nullptr},
        {kKindWord, true, kMessageIncomplete},
    };
    for (const Case& c : cases) {
        g_recorded = Recorded();
        // The program file is deleted only for the last case, so the earlier refusals are shown to
        // come from the kind alone.
        if (c.removeProgram) DeleteFileW(program.c_str());
        EXPECT_EQ(LaunchCompressor(c.kind, {L"C:\\a.docx"}, kModeExplorerCommand), E_INVALIDARG) << c.kind;
        EXPECT_TRUE(g_recorded.commands.empty());
        EXPECT_TRUE(NewLists().empty());
        if (c.message) {
            EXPECT_EQ(g_recorded.messages, std::vector<std::wstring>{c.message});
        } else {
            EXPECT_TRUE(g_recorded.messages.empty());
        }
    }
}

// ---- folder helpers ----------------------------------------------------------------------------

TEST(LauncherFolders, ParentDirectoryOfTheLibrary) {
    const std::wstring exeFolder = ExeFolder();
    const std::wstring existing = exeFolder.substr(0, exeFolder.size() - 1);  // no trailing '\'
    struct Case {
        std::wstring path, expected;
    };
    // Forward slashes come back as backslashes, a root stays a root, and an existing folder given
    // without a trailing backslash is returned unchanged.
    const Case cases[] = {
        {L"C:\\Program Files\\X\\PressaCmdExt.dll", L"C:\\Program Files\\X\\"},
        {L"C:/Program Files/X/PressaCmdExt.dll", L"C:\\Program Files\\X\\"},
        {L"C:\\lib.dll", L"C:\\"},
        {L"C:\\", L"C:\\"},
        {existing, existing},
    };
    for (const Case& c : cases) EXPECT_EQ(GetParentDirectory(c.path), c.expected) << c.path;
}

TEST(LauncherFolders, FolderTreesAreMadeWithTheirParents) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring root = std::wstring(temp) + L"pressa-tree-" + std::to_wstring(GetCurrentProcessId());
    // Mixed separators, a space and a trailing separator must all produce the nested folders.
    const std::wstring deep = root + L"\\a b\\c/d\\";
    // 0 means success, including when the folder already exists; an empty path gives 22 and a path
    // below a plain file gives -1.
    EXPECT_EQ(MakeFolderTree(deep), 0);
    EXPECT_TRUE(PathIsDirectoryW((root + L"\\a b\\c\\d").c_str()));
    EXPECT_EQ(MakeFolderTree(deep), 0) << "an existing folder";
    EXPECT_EQ(MakeFolderTree(L""), 22);
    const std::wstring blocked = root + L"\\file";
    CloseHandle(CreateFileW(blocked.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    EXPECT_EQ(MakeFolderTree(blocked + L"\\below"), -1);
    SHFILEOPSTRUCTW op = {};
    // pFrom needs two terminating zeros: one is added here and c_str supplies the other.
    const std::wstring from = root + L'\0';
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    // FOF_NO_UI suppresses all prompts while the whole test tree is deleted.
    op.fFlags = FOF_NO_UI;
    SHFileOperationW(&op);
}

}  // namespace
}  // namespace pressa::test
