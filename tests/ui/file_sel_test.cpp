// The file and folder picker on a scripted chooser: what it asks the chooser for, what it
// answers, and how it sits on the modal stack while the chooser is open.
#include "ui/file_sel.h"
#include "tests/ui/ui_fixture.h"

#include "platform/kit/file_chooser.h"
#include "services/text.h"
#include "tests/support/temp_dir.h"

using namespace pressa::test;
using pressa::ui::FileType;
using pressa::ui::IFileChooser;

namespace {

// What the chooser saw and what it answers.
struct Script {
    // Options the chooser reports as its own; the picker's options are expected to be ORed onto
    // these.
    DWORD ownOptions = FOS_PATHMUSTEXIST | FOS_FILEMUSTEXIST | FOS_NOCHANGEDIR;
    DWORD options = 0;
    std::wstring folder;
    std::vector<FileType> types;
    bool accept = true;
    bool hasResults = true;
    std::vector<std::wstring> paths;
    // Run from inside Show, while the chooser counts as open.
    std::function<void()> whileOpen;
    // The code passed to Close; 0 means Close was never called.
    int closeCode = 0;
    HWND owner = nullptr;
};

// A chooser with no window of its own: each setter writes into the shared Script, and Show and
// GetResults answer from it. It does not own the Script.
class FakeChooser : public IFileChooser {
public:
    explicit FakeChooser(Script* s) : s_(s) {}
    DWORD GetOptions() override { return s_->ownOptions; }
    void SetOptions(DWORD o) override { s_->options = o; }
    void SetFolder(const std::wstring& f) override { s_->folder = f; }
    void SetFileTypes(const std::vector<FileType>& t) override { s_->types = t; }
    bool Show(HWND owner) override {
        s_->owner = owner;
        if (s_->whileOpen) s_->whileOpen();
        return s_->accept;
    }
    bool GetResults(std::vector<std::wstring>& paths) override {
        if (!s_->hasResults) return false;
        paths = s_->paths;
        return true;
    }
    void Close(int code) override { s_->closeCode = code; }

private:
    Script* s_;
};

class FileSelTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Each DoModal that asks the factory gets a fresh FakeChooser over the same script_.
        // TearDown sets the factory back to null, so later tests do not reach this fixture's
        // Script.
        pressa::ui::SetFileChooserFactory([this] { return std::make_unique<FakeChooser>(&script_); });
    }
    void TearDown() override {
        pressa::ui::SetFileChooserFactory(nullptr);
        UiTest::TearDown();
    }
    Script script_;
};

TEST_F(FileSelTest, ThreeFilesComeBackInTheChoosersOrder) {
    script_.paths = {L"/data/b.jpg", L"/data/a.png", L"/data/子目录/c.webp"};
    CDlgFileSel sel;
    sel.options = FOS_NOCHANGEDIR | FOS_FORCEFILESYSTEM | FOS_ALLOWMULTISELECT | FOS_FILEMUSTEXIST;
    sel.displayNameForm = SIGDN_FILESYSPATH;
    sel.AddFileType(L"图片文件", L"*.jpg;*.png").AddFileType(L"空的", L"").AddFileType(L"全部", L"*.*");
    bool onStack = false;
    // Checked while the chooser is open; the check after DoModal shows the picker is off the stack
    // again.
    script_.whileOpen = [&] { onStack = CDlgModalStack::GetInstance().Contains(&sel); };
    HWND owner = ::GetDesktopWindow();
    // 101 is the picker's answer for an accepted pick with results.
    EXPECT_EQ(sel.DoModal(owner), 101);
    EXPECT_EQ(sel.results, script_.paths);
    EXPECT_EQ(script_.options, 0x1248u | script_.ownOptions) << "the picker's options join the chooser's own";
    ASSERT_EQ(script_.types.size(), 2u) << "an empty pattern adds no entry";
    EXPECT_EQ(script_.types[0].pattern, L"*.jpg;*.png");
    EXPECT_EQ(script_.types[1].name, L"全部");
    EXPECT_EQ(script_.owner, owner);
    EXPECT_TRUE(onStack);
    EXPECT_FALSE(CDlgModalStack::GetInstance().Contains(&sel));
}

TEST_F(FileSelTest, APickedFolderLosesItsFinalSeparatorButTheRootStaysTheRoot) {
    struct Case {
        DWORD options;
        std::wstring chosen;
        std::wstring result;
    };
    // The trailing separator goes only under the folder-pick options, and only one character of
    // it, so "//" becomes "/"; a lone "/" is kept as the root.
    const Case cases[] = {
        {0x1068, L"/home/user/输出/", L"/home/user/输出"},
        {0x1068, L"/home/user/输出", L"/home/user/输出"},
        {0x1068, L"/", L"/"},
        {0x1068, L"//", L"/"},                             // one character, once
        {0x1248, L"/home/user/dir/", L"/home/user/dir/"},  // file mode: unchanged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SOUI::S_CW2A(c.chosen));
        script_.paths = {c.chosen};
        CDlgFileSel sel;
        sel.options = c.options;
        EXPECT_EQ(sel.DoModal(nullptr), 101);
        EXPECT_EQ(sel.results, std::vector<std::wstring>{c.result});
    }
}

TEST_F(FileSelTest, CancelsAndEmptyAnswers) {
    struct Case {
        const char* what;
        bool accept;
        bool hasResults;
        std::vector<std::wstring> paths;
        int expect;
    };
    // A cancel or a failed fetch gives 100, and an accepted pick with no item gives 102; in every
    // case the leftover result is cleared.
    const Case cases[] = {
        {"cancelled", false, false, {}, 100},
        {"show failed although items exist", false, true, {L"/a"}, 100},
        {"accepted without a result array", true, false, {}, 100},
        {"accepted with no item", true, true, {}, 102},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        script_.accept = c.accept;
        script_.hasResults = c.hasResults;
        script_.paths = c.paths;
        CDlgFileSel sel;
        // Filled beforehand to show that DoModal empties results even when it fails.
        sel.results = {L"/left/over"};
        EXPECT_EQ(sel.DoModal(nullptr), c.expect);
        EXPECT_TRUE(sel.results.empty());
    }
}

TEST_F(FileSelTest, ClosedFromOutsideItAnswers100EvenWithPaths) {
    script_.paths = {L"/a"};
    CDlgFileSel sel;
    // Closing from inside Show makes the picker pass 100 to the chooser's Close, and DoModal then
    // answers 100 although the chooser accepted a path.
    script_.whileOpen = [&] { EXPECT_EQ(sel.CloseDlg(), 100); };
    EXPECT_EQ(sel.DoModal(nullptr), 100);
    EXPECT_EQ(script_.closeCode, 100);
    EXPECT_EQ(sel.CloseDlg(), 100) << "closing a picker that is not open does nothing";
}

TEST_F(FileSelTest, ADialogBelowThatEndsDropsThePickerWithoutClosingIt) {
    // A stack entry without a window, standing for a dialog opened earlier.
    struct Below : IDlgRecall {
        int CloseDlg() override { return 100; }
        HWND GetDlgHwnd() override { return nullptr; }
    } below;
    script_.paths = {L"/a"};
    CDlgFileSel sel;
    // The lower entry is popped while the picker is open. Afterwards no dialog is counted, yet the
    // chooser's result still comes back as 101.
    script_.whileOpen = [&] { CDlgModalStack::GetInstance().Pop(&below); };
    CDlgModalStack::GetInstance().Push(&below);
    EXPECT_EQ(sel.DoModal(nullptr), 101);
    EXPECT_EQ(script_.closeCode, 0) << "the picker has no window, so the stack never asks it to close";
    EXPECT_EQ(CDlgModalStack::GetInstance().GetDialogCount(), 0);
}

TEST_F(FileSelTest, TheInitialFolderIsUsedOnlyWhenItExists) {
    pressa::test::TempDir tmp("pressa-picker");
    std::filesystem::create_directories(tmp / "起始");
    const std::wstring existing = SOUI::S_CA2W((tmp / "起始").string());
    for (const std::wstring& folder : {existing, existing + L"/不存在", std::wstring()}) {
        // A marker: if it survives, SetFolder was never called, as for the missing folder and the
        // empty string.
        script_.folder = L"(unset)";
        CDlgFileSel sel;
        sel.initialFolder = folder;
        sel.DoModal(nullptr);
        EXPECT_EQ(script_.folder, folder == existing ? existing : L"(unset)");
    }
}

TEST_F(FileSelTest, WithoutAChooserThePickerAnswers100) {
    for (bool factorySet : {false, true}) {
        // Both a null factory and a factory returning an empty pointer end in 100, with nothing
        // left on the modal stack.
        if (factorySet) pressa::ui::SetFileChooserFactory([] { return std::unique_ptr<IFileChooser>(); });
        else pressa::ui::SetFileChooserFactory(nullptr);
        CDlgFileSel sel;
        EXPECT_EQ(sel.DoModal(nullptr), 100);
        EXPECT_EQ(CDlgModalStack::GetInstance().GetDialogCount(), 0);
    }
}

TEST_F(FileSelTest, ByDefaultThePickerAsksTheKitsChooser) {
    // The kit's own chooser is driven by queued answers: QueuePick makes the next one return these
    // two paths, and LastRequest shows what it was asked.
    pressa::ui::SetFileChooserFactory(pressa::ui::DefaultFileChooserFactory());
    pressa::test::TempDir dir;
    std::wstring a = Utf8ToWString(dir.write("a.jpg", "x").string());
    std::wstring b = Utf8ToWString(dir.write("图.png", "y").string());

    pressa::kit::FileChooser::QueuePick({a, b});
    CDlgFileSel sel;
    sel.options = FOS_ALLOWMULTISELECT | FOS_FILEMUSTEXIST;
    // This folder exists, so it reaches the request unchanged.
    sel.initialFolder = Utf8ToWString(dir.str());
    sel.AddFileType(L"图片文件", L"*.jpg;*.png");
    EXPECT_EQ(sel.DoModal(nullptr), 101);
    EXPECT_EQ(sel.results, (std::vector<std::wstring>{a, b}));
    const auto& asked = pressa::kit::FileChooser::LastRequest();
    EXPECT_TRUE(asked.multiSelect);
    EXPECT_FALSE(asked.pickFolders);
    EXPECT_EQ(asked.initialFolder, sel.initialFolder);
    ASSERT_EQ(asked.filters.size(), 1u);
    EXPECT_EQ(asked.filters[0].pattern, L"*.jpg;*.png");
    EXPECT_EQ(asked.title, L"添加文件") << "the chooser is named after the page's action";

    // A queued cancel makes the next chooser return nothing picked, so DoModal answers 100.
    pressa::kit::FileChooser::QueueCancel();
    CDlgFileSel cancelled;
    cancelled.options = FOS_PICKFOLDERS;
    EXPECT_EQ(cancelled.DoModal(nullptr), 100);
    EXPECT_TRUE(pressa::kit::FileChooser::LastRequest().pickFolders);
    EXPECT_EQ(CDlgModalStack::GetInstance().GetDialogCount(), 0);
}

TEST_F(FileSelTest, TheChooserIsNamedAfterThePick) {
    pressa::ui::SetFileChooserFactory(pressa::ui::DefaultFileChooserFactory());
    // Each options value the picker is used with maps to its own chooser title.
    const std::pair<DWORD, const wchar_t*> cases[] = {
        {0x1248, L"添加文件"},        // files to add
        {0x1268, L"添加文件夹"},      // folders to add
        {0x1068, L"选择输出文件夹"},  // the output folder
    };
    for (const auto& [options, title] : cases) {
        SCOPED_TRACE(options);
        pressa::kit::FileChooser::QueueCancel();
        CDlgFileSel sel;
        sel.options = options;
        EXPECT_EQ(sel.DoModal(nullptr), 100);
        EXPECT_EQ(pressa::kit::FileChooser::LastRequest().title, title);
    }
}

}  // namespace
