// PressaCmdExt as Explorer uses it: root command, sub-command enumeration and invocation.
#include <gtest/gtest.h>

#include "shellext/selection_list.h"
#include "shellext/win/guids.h"
#include "tests/shellext/wine/library_under_test.h"
#include "tests/shellext/wine/shell_fakes.h"

using pressa::shellext::DecodeSelectionList;
using pressa::shellext::EncodeSelectionList;
using pressa::shellext::kListNameLength;

namespace pressa::test {
namespace {

// The root command's title, which stays the same whichever category the selection falls in.
const std::wstring kTitle = L"砾森图片压缩软件(联运版)";

class ExplorerCommandTest : public ::testing::Test {
protected:
    const LibraryUnderTest& library = Library(L"PressaCmdExt");

    // Uses EXPECT rather than ASSERT because the helper returns a value; callers check the result
    // before they use it.
    ComPtr<IExplorerCommand> NewRoot() {
        ComPtr<IExplorerCommand> root;
        EXPECT_EQ(library.Create(CLSID_ExplorerCommandExt, IID_IExplorerCommand, root.outVoid()), S_OK);
        return root;
    }

    // The root's sub-commands after a title request for the selection.
    std::vector<IExplorerCommand*> SubCommands(IExplorerCommand* root) {
        std::vector<IExplorerCommand*> commands;
        ComPtr<IEnumExplorerCommand> enumerator;
        if (root->EnumSubCommands(enumerator.out()) != S_OK) return commands;
        IExplorerCommand* command = nullptr;
        ULONG fetched = 0;
        while (enumerator->Next(1, &command, &fetched) == S_OK) commands.push_back(command);
        return commands;
    }
};

// Mixed-case .JPG and .jpeg count as the same image category, and the blank in a path must survive
// the start through cmd.
TEST_F(ExplorerCommandTest, ThreeJpegsOfferTheImageEntryThatStartsPressaThroughCmd) {
    const std::vector<std::wstring> paths = {L"C:\\photos\\a.jpg", L"C:\\photos\\B.JPG", L"C:\\photos\\c d.jpeg"};
    ComPtr<IShellItemArray> items(MakeItemArray(paths));
    ComPtr<IExplorerCommand> root = NewRoot();
    ASSERT_TRUE(root);

    CoString title;
    ASSERT_EQ(root->GetTitle(items.get(), &title.text), S_OK);
    EXPECT_EQ(title.str(), kTitle);
    EXPCMDFLAGS flags = 0;
    EXPECT_EQ(root->GetFlags(&flags), S_OK);
    EXPECT_EQ(flags, static_cast<EXPCMDFLAGS>(ECF_HASSUBCOMMANDS));
    CoString icon;
    ASSERT_EQ(root->GetIcon(items.get(), &icon.text), S_OK);
    // The icon is resource index 0 of the installed library, written as "path, index".
    EXPECT_EQ(icon.str(), library.path + L", 0");

    std::vector<IExplorerCommand*> subs = SubCommands(root.get());
    ASSERT_EQ(subs.size(), 1u);
    ComPtr<IExplorerCommand> sub(subs[0]);
    CoString subTitle, subIcon;
    EXPECT_EQ(sub->GetTitle(items.get(), &subTitle.text), S_OK);
    EXPECT_EQ(subTitle.str(), L"压缩图片体积");
    EXPECT_EQ(sub->GetIcon(items.get(), &subIcon.text), S_OK);
    EXPECT_EQ(subIcon.str(), library.path + L", 0");
    EXPECT_EQ(sub->GetFlags(&flags), S_OK);
    // The single sub-command is the default one, and it is enabled for this selection.
    EXPECT_EQ(flags, static_cast<EXPCMDFLAGS>(ECF_DEFAULT));
    EXPCMDSTATE state = ECS_DISABLED;
    EXPECT_EQ(sub->GetState(items.get(), FALSE, &state), S_OK);
    EXPECT_EQ(state, static_cast<EXPCMDSTATE>(ECS_ENABLED));

    // Set up before Invoke, so that the program's launch is caught.
    LaunchWatcher watcher(library.folder);
    ASSERT_EQ(sub->Invoke(items.get(), nullptr), S_OK);
    const std::optional<Launch> launch = watcher.Wait();
    ASSERT_TRUE(launch) << "Pressa.exe was not started";
    ASSERT_EQ(launch->arguments.size(), 2u);
    EXPECT_EQ(launch->arguments[0], L"compressimage");
    EXPECT_EQ(launch->arguments[1].size(), kListNameLength);
    EXPECT_EQ(DecodeSelectionList(launch->listBytes), paths);
    // Besides decoding to the same paths, the file must match EncodeSelectionList byte for byte.
    EXPECT_EQ(launch->listBytes, EncodeSelectionList(paths));
}

TEST_F(ExplorerCommandTest, SelectionsWithoutOneCategoryOfferNothing) {
    // Files from two categories, extensions outside every category, a file without an extension
    // and the empty selection all get no command.
    const std::vector<std::vector<std::wstring>> selections = {
        {L"C:\\a.jpg", L"C:\\b.pdf"},  {L"C:\\a.gif", L"C:\\b.png"}, {L"C:\\clip.3gpp", L"C:\\song.mp3"},
        {L"C:\\a.jpg", L"C:\\README"}, {L"C:\\notes.txt"},           {},
    };
    for (const auto& selection : selections) {
        ComPtr<IShellItemArray> items(MakeItemArray(selection));
        ComPtr<IExplorerCommand> root = NewRoot();
        wchar_t stale[] = L"stale";
        LPWSTR title = stale;  // must be cleared
        // GetTitle reports E_NOTIMPL and nulls the out pointer, so the caller is never left
        // holding the stale string.
        EXPECT_EQ(root->GetTitle(items.get(), &title), E_NOTIMPL) << selection.size();
        EXPECT_EQ(title, nullptr);
        ComPtr<IEnumExplorerCommand> enumerator;
        // With no category fixed there are no sub-commands, and the out pointer stays null.
        EXPECT_EQ(root->EnumSubCommands(enumerator.out()), E_NOTIMPL);
        EXPECT_FALSE(enumerator);
    }
}

TEST_F(ExplorerCommandTest, NextHandsOutWhatIsLeftAndResetStartsOver) {
    ComPtr<IShellItemArray> items(MakeItemArray(std::vector<std::wstring>{L"C:\\a.pdf"}));
    ComPtr<IExplorerCommand> root = NewRoot();
    CoString title;
    ASSERT_EQ(root->GetTitle(items.get(), &title.text), S_OK);
    ComPtr<IEnumExplorerCommand> enumerator;
    ASSERT_EQ(root->EnumSubCommands(enumerator.out()), S_OK);

    IExplorerCommand* commands[2] = {nullptr, nullptr};
    ULONG fetched = 99;
    // With one sub-command, a request for two returns S_FALSE with fetched set to 1 and the unused
    // slot nulled. A further Next then returns S_FALSE with fetched set to 0 and a null out value.
    EXPECT_EQ(enumerator->Next(2, commands, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 1u);
    ASSERT_NE(commands[0], nullptr);
    EXPECT_EQ(commands[1], nullptr);
    ComPtr<IExplorerCommand> first(commands[0]);

    fetched = 99;
    IExplorerCommand* none = nullptr;
    EXPECT_EQ(enumerator->Next(1, &none, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(none, nullptr);

    EXPECT_EQ(enumerator->Reset(), S_OK);
    IExplorerCommand* again = nullptr;
    // A null fetched count is accepted when one item is asked for.
    EXPECT_EQ(enumerator->Next(1, &again, nullptr), S_OK);
    ComPtr<IExplorerCommand> held(again);
    // After Reset, the enumerator hands out the same command object again, not a new one.
    EXPECT_EQ(again, first.get());

    // Skip and Clone are not implemented, and Clone leaves its out pointer null.
    EXPECT_EQ(enumerator->Skip(1), E_NOTIMPL);
    ComPtr<IEnumExplorerCommand> copy;
    EXPECT_EQ(enumerator->Clone(copy.out()), E_NOTIMPL);
    EXPECT_FALSE(copy);
}

// A later GetTitle on a mixed selection still succeeds with the root title, and the image
// sub-command fixed by the first call stays in place.
TEST_F(ExplorerCommandTest, TheFirstTitleRequestFixesTheSubCommands) {
    ComPtr<IExplorerCommand> root = NewRoot();
    ComPtr<IShellItemArray> images(MakeItemArray(std::vector<std::wstring>{L"C:\\a.png"}));
    ComPtr<IShellItemArray> mixed(MakeItemArray(std::vector<std::wstring>{L"C:\\a.png", L"C:\\b.pdf"}));
    CoString first, second;
    ASSERT_EQ(root->GetTitle(images.get(), &first.text), S_OK);
    EXPECT_EQ(root->GetTitle(mixed.get(), &second.text), S_OK);
    EXPECT_EQ(second.str(), kTitle);
    std::vector<IExplorerCommand*> subs = SubCommands(root.get());
    ASSERT_EQ(subs.size(), 1u);
    ComPtr<IExplorerCommand> sub(subs[0]);
    CoString caption;
    sub->GetTitle(mixed.get(), &caption.text);
    EXPECT_EQ(caption.str(), L"压缩图片体积");
}

// Invoke takes its paths from its own item array and skips items that have no file system path.
// When none has one, or the array is null, it refuses with E_NOTIMPL and writes no list.
TEST_F(ExplorerCommandTest, InvocationReadsItsOwnSelectionAndNeedsFileSystemPaths) {
    ComPtr<IExplorerCommand> root = NewRoot();
    ComPtr<IShellItemArray> shown(MakeItemArray(std::vector<std::wstring>{L"C:\\a.mp3"}));
    CoString title;
    ASSERT_EQ(root->GetTitle(shown.get(), &title.text), S_OK);
    std::vector<IExplorerCommand*> subs = SubCommands(root.get());
    ASSERT_EQ(subs.size(), 1u);
    ComPtr<IExplorerCommand> sub(subs[0]);

    const std::vector<std::wstring> before = FilesIn(ListFolder());
    ComPtr<IShellItemArray> virtualOnly(
        MakeItemArray(std::vector<std::optional<std::wstring>>{std::nullopt, std::nullopt}));
    EXPECT_EQ(sub->Invoke(virtualOnly.get(), nullptr), E_NOTIMPL);
    EXPECT_EQ(sub->Invoke(nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(FilesIn(ListFolder()), before) << "a list was written for nothing";

    // Items without a path are left out; the others are this call's, not the title's.
    ComPtr<IShellItemArray> invoked(
        MakeItemArray(std::vector<std::optional<std::wstring>>{L"D:\\x.wav", std::nullopt, L"D:\\音乐\\y.flac"}));
    LaunchWatcher watcher(library.folder);
    ASSERT_EQ(sub->Invoke(invoked.get(), nullptr), S_OK);
    const std::optional<Launch> launch = watcher.Wait();
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->arguments.at(0), L"compressaudio");
    // The pathless middle item is left out, and the other two keep their order.
    EXPECT_EQ(DecodeSelectionList(launch->listBytes), (std::vector<std::wstring>{L"D:\\x.wav", L"D:\\音乐\\y.flac"}));
}

// The root only groups sub-commands. Invoke, GetToolTip and GetCanonicalName are not implemented,
// the last two clearing their out values, and GetState reports the root enabled even with no
// items.
TEST_F(ExplorerCommandTest, TheRootRunsNothingAndHasNoTipOrCanonicalName) {
    ComPtr<IExplorerCommand> root = NewRoot();
    EXPECT_EQ(root->Invoke(nullptr, nullptr), E_NOTIMPL);
    CoString tip;
    EXPECT_EQ(root->GetToolTip(nullptr, &tip.text), E_NOTIMPL);
    EXPECT_EQ(tip.text, nullptr);
    GUID name = IID_IUnknown;
    EXPECT_EQ(root->GetCanonicalName(&name), E_NOTIMPL);
    EXPECT_TRUE(IsEqualGUID(name, GUID_NULL));
    EXPCMDSTATE state = ECS_DISABLED;
    EXPECT_EQ(root->GetState(nullptr, TRUE, &state), S_OK);
    EXPECT_EQ(state, static_cast<EXPCMDSTATE>(ECS_ENABLED));
}

}  // namespace
}  // namespace pressa::test
