// PressaMenuExt as Explorer uses it: the selection from a CF_HDROP data object, a real popup
// menu and the invocation of the inserted item.
#include <gtest/gtest.h>

#include "shellext/selection_list.h"
#include "shellext/win/guids.h"
#include "tests/shellext/wine/library_under_test.h"
#include "tests/shellext/wine/shell_fakes.h"

using pressa::shellext::DecodeSelectionList;
using pressa::shellext::kListNameLength;

namespace pressa::test {
namespace {

// Command ids given to QueryContextMenu start here. The inserted item takes this id, and
// InvokeCommand refers to it as offset 0.
constexpr UINT kFirstId = 100;

// The parts of a menu item that the tests compare, as ItemAt reads them back.
struct MenuItem {
    UINT id = 0;
    std::wstring text;
    HBITMAP bitmap = nullptr;
};

// Reads the item by position (the TRUE argument). If the lookup fails, the default MenuItem comes
// back, so a missing item shows as id 0 with empty text.
MenuItem ItemAt(HMENU menu, UINT position) {
    wchar_t text[512] = {};
    MENUITEMINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_STRING | MIIM_BITMAP | MIIM_FTYPE;
    info.dwTypeData = text;
    info.cch = 512;
    MenuItem item;
    if (!GetMenuItemInfoW(menu, position, TRUE, &info)) return item;
    item.id = info.wID;
    item.text = text;
    item.bitmap = info.hbmpItem;
    return item;
}

// A popup menu that already holds one item of Explorer's own.
class PopupMenu {
public:
    // Explorer's own Open item, id 1, lets the tests check where the extension inserts its item
    // and that existing items stay in place.
    PopupMenu() : menu_(CreatePopupMenu()) { AppendMenuW(menu_, MF_STRING, 1, L"Open"); }
    ~PopupMenu() { DestroyMenu(menu_); }
    HMENU get() const { return menu_; }
    int count() const { return GetMenuItemCount(menu_); }

private:
    HMENU menu_;
};

// The verb is either an offset wrapped by MAKEINTRESOURCEA or a string verb; every other field
// stays zero.
CMINVOKECOMMANDINFO InvokeInfo(LPCSTR verb) {
    CMINVOKECOMMANDINFO info = {};
    info.cbSize = sizeof info;
    info.lpVerb = verb;
    info.nShow = SW_SHOWNORMAL;
    return info;
}

class ContextMenuTest : public ::testing::Test {
protected:
    // Shared with every test of this library in the process, because Library installs and loads it
    // once.
    const LibraryUnderTest& library = Library(L"PressaMenuExt");

    // Creating through IShellExtInit and then asking the result for IContextMenu checks that both
    // interfaces belong to one object.
    void SetUp() override {
        ASSERT_EQ(library.Create(CLSID_ContextMenuExt, IID_IShellExtInit, init.outVoid()), S_OK);
        ASSERT_EQ(init->QueryInterface(IID_IContextMenu, menuHandler.outVoid()), S_OK);
    }

    // Passing std::nullopt gives a data object with no CF_HDROP list, which the last test relies
    // on.
    HRESULT Initialize(const std::optional<std::vector<std::wstring>>& paths) {
        ComPtr<IDataObject> data(MakeDropData(paths));
        return init->Initialize(nullptr, data.get(), nullptr);
    }

    // Inserts at position 0 with ids from kFirstId to kFirstId + 50. The result's code is the
    // count of ids used: 1 when the item was added, 0 when it was not.
    HRESULT QueryMenu(const PopupMenu& menu, UINT flags = CMF_NORMAL) {
        return menuHandler->QueryContextMenu(menu.get(), 0, kFirstId, kFirstId + 50, flags);
    }

    // Builds a menu, which must get the one item, and chooses that item.
    std::optional<Launch> ChooseTheItem() {
        PopupMenu menu;
        // Any result other than one used id means the selection got no item, so there is nothing
        // to invoke.
        if (QueryMenu(menu) != MAKE_HRESULT(SEVERITY_SUCCESS, 0, 1)) return std::nullopt;
        return InvokeAndWait(0);
    }

    // Invokes the item at offset and returns what the started program got.
    std::optional<Launch> InvokeAndWait(UINT offset) {
        // Set up before InvokeCommand, so that the launch the command starts is caught.
        LaunchWatcher watcher(library.folder);
        CMINVOKECOMMANDINFO info = InvokeInfo(MAKEINTRESOURCEA(offset));
        if (menuHandler->InvokeCommand(&info) != S_OK) return std::nullopt;
        return watcher.Wait();
    }

    ComPtr<IShellExtInit> init;
    ComPtr<IContextMenu> menuHandler;
};

TEST_F(ContextMenuTest, TwoPdfsGetOneItemAtTheTopThatStartsPressaDirectly) {
    const std::vector<std::wstring> paths = {L"C:\\docs\\a.pdf", L"C:\\docs\\报告.PDF"};
    ASSERT_EQ(Initialize(paths), S_OK);
    PopupMenu menu;
    // Although asked to insert at position 1, the handler still puts its item at position 0, above
    // Open.
    EXPECT_EQ(menuHandler->QueryContextMenu(menu.get(), 1, kFirstId, kFirstId + 50, CMF_NORMAL),
              MAKE_HRESULT(SEVERITY_SUCCESS, 0, 1));
    ASSERT_EQ(menu.count(), 2);
    const MenuItem item = ItemAt(menu.get(), 0);
    EXPECT_EQ(item.id, kFirstId);
    EXPECT_EQ(item.text, L"压缩PDF体积(联运版)");
    EXPECT_NE(item.bitmap, nullptr) << "the program's icon is missing";
    EXPECT_EQ(ItemAt(menu.get(), 1).text, L"Open");

    const std::optional<Launch> launch = InvokeAndWait(0);
    ASSERT_TRUE(launch) << "Pressa.exe was not started";
    ASSERT_EQ(launch->arguments.size(), 2u);
    EXPECT_EQ(launch->arguments[0], L"compresspdf");
    // The second argument is the list file's name, kListNameLength characters long; listBytes is
    // what that file held.
    EXPECT_EQ(launch->arguments[1].size(), kListNameLength);
    EXPECT_EQ(DecodeSelectionList(launch->listBytes), paths);
}

TEST_F(ContextMenuTest, SelectionsWithoutOneCategoryAddNothing) {
    const std::vector<std::vector<std::wstring>> selections = {
        {L"C:\\a.pdf", L"C:\\b.docx"},
        {L"C:\\a.gif", L"C:\\b.png"},
        {L"C:\\Folder Without Dot"},
        {L"C:\\a.jpg", L"C:\\README"},
    };
    // Mixed categories, folders and files without an extension get no item and a result of zero
    // ids, and offset 0 is refused afterwards.
    for (const auto& selection : selections) {
        ASSERT_EQ(Initialize(selection), S_OK);
        PopupMenu menu;
        EXPECT_EQ(QueryMenu(menu), MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0)) << selection.front();
        EXPECT_EQ(menu.count(), 1);
        CMINVOKECOMMANDINFO info = InvokeInfo(MAKEINTRESOURCEA(0));
        EXPECT_EQ(menuHandler->InvokeCommand(&info), E_INVALIDARG);
    }
}

// A CMF_DEFAULTONLY query adds nothing, but it leaves the command of the earlier query in place,
// so offset 0 still starts the run with compressword.
TEST_F(ContextMenuTest, DefaultOnlyMenusGetNothingAndKeepTheLastCommands) {
    ASSERT_EQ(Initialize(std::vector<std::wstring>{L"C:\\a.docx"}), S_OK);
    PopupMenu first;
    ASSERT_EQ(QueryMenu(first), MAKE_HRESULT(SEVERITY_SUCCESS, 0, 1));
    PopupMenu defaultOnly;
    EXPECT_EQ(QueryMenu(defaultOnly, CMF_DEFAULTONLY), MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0));
    EXPECT_EQ(defaultOnly.count(), 1);
    const std::optional<Launch> launch = InvokeAndWait(0);
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->arguments.at(0), L"compressword");
}

TEST_F(ContextMenuTest, VerbsOtherThanTheOffsetOfAnItemAreRefused) {
    ASSERT_EQ(Initialize(std::vector<std::wstring>{L"C:\\a.xlsx"}), S_OK);
    CMINVOKECOMMANDINFO before = InvokeInfo(MAKEINTRESOURCEA(0));
    EXPECT_EQ(menuHandler->InvokeCommand(&before), E_INVALIDARG) << "no menu was built yet";

    PopupMenu menu;
    ASSERT_EQ(QueryMenu(menu), MAKE_HRESULT(SEVERITY_SUCCESS, 0, 1));
    // Snapshot of the list folder, used to show that the refused verbs write no list file. Only
    // offset 0 is accepted: offset 1 and the string verbs, even the argument's own word, are
    // refused.
    const std::vector<std::wstring> listsBefore = FilesIn(ListFolder());
    for (LPCSTR verb : std::vector<LPCSTR>{MAKEINTRESOURCEA(1), "open", "compressexcel"}) {
        CMINVOKECOMMANDINFO info = InvokeInfo(verb);
        EXPECT_EQ(menuHandler->InvokeCommand(&info), E_INVALIDARG);
    }
    EXPECT_EQ(FilesIn(ListFolder()), listsBefore);
    char text[64] = {};
    // No verb strings are offered.
    EXPECT_EQ(menuHandler->GetCommandString(0, GCS_VERBA, nullptr, text, sizeof text), E_NOTIMPL);
}

// Initializing twice with the same paths must not append the second selection to the first.
TEST_F(ContextMenuTest, ASecondInitializeReplacesTheSelection) {
    const std::vector<std::wstring> paths = {L"C:\\v\\a.mp4", L"C:\\v\\b.mkv"};
    ASSERT_EQ(Initialize(paths), S_OK);
    ASSERT_EQ(Initialize(paths), S_OK);
    const std::optional<Launch> launch = ChooseTheItem();
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->arguments.at(0), L"compressvideo");
    EXPECT_EQ(DecodeSelectionList(launch->listBytes), paths) << "each path must be listed once";
}

TEST_F(ContextMenuTest, LongPathsArriveWhole) {
    std::wstring deep = L"C:\\";
    while (deep.size() < 300) deep += L"folder-with-a-long-name\\";
    const std::vector<std::wstring> paths = {deep + L"first.webp", deep + L"second.png"};
    // Each path is longer than 300 characters, past the usual 260-character limit, and must reach
    // the list uncut.
    ASSERT_GE(paths[0].size(), 300u);
    ASSERT_EQ(Initialize(paths), S_OK);
    const std::optional<Launch> launch = ChooseTheItem();
    ASSERT_TRUE(launch);
    EXPECT_EQ(DecodeSelectionList(launch->listBytes), paths);
}

TEST_F(ContextMenuTest, InitializeRefusesDataWithoutADropList) {
    // A null data object and a data object without CF_HDROP are both refused with E_INVALIDARG.
    EXPECT_EQ(init->Initialize(nullptr, nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(Initialize(std::nullopt), E_INVALIDARG) << "no CF_HDROP";
}

}  // namespace
}  // namespace pressa::test
