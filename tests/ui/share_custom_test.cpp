// The output-folder prompts as message boxes, and opening an output folder.
#include <filesystem>
#include <thread>

#include "tests/support/scoped_env.h"
#include "tests/ui/ui_fixture.h"
#include "ui/share_custom.h"
#include "ui/tip_china.h"

using namespace pressa::test;
using pressa::test::ScopedEnv;

namespace {

// Filled by Answer from inside the box before its action runs, so after the prompt call returns
// the test can read what was shown; lines takes the text of each child of wnd_tip in order.
struct Seen {
    std::wstring title, ok, no;
    std::vector<std::wstring> lines;
    bool okShown = false, noShown = false;
};

// Answers the next box with an action and records what it showed.
void Answer(Seen* seen, std::function<void(TestDriver&, SOUI::SHostDialog*)> act) {
    // The callback runs when the next box opens; it captures the pointer, so each Seen must stay
    // alive until the prompt call it is armed for has returned.
    TestDriver::AnswerNextModal([seen, act](SOUI::SHostDialog* dlg) {
        TestDriver d(dlg);
        seen->title = d.Find(L"title_name")->GetWindowText();
        seen->ok = d.Find(L"btn_ok")->GetWindowText();
        seen->no = d.Find(L"btn_no")->GetWindowText();
        // IsVisible(TRUE) also checks the parents, so a button hidden through its container reads
        // as not shown.
        seen->okShown = d.Find(L"btn_ok")->IsVisible(TRUE);
        seen->noShown = d.Find(L"btn_no")->IsVisible(TRUE);
        for (SOUI::SWindow* e : d.Find(L"wnd_tip")->GetChildren()) seen->lines.push_back(e->GetWindowText());
        act(d, dlg);
    });
}

using Act = std::function<void(TestDriver&, SOUI::SHostDialog*)>;
const Act kOk = [](TestDriver& d, SOUI::SHostDialog*) { d.Click(L"btn_ok"); };
const Act kNo = [](TestDriver& d, SOUI::SHostDialog*) { d.Click(L"btn_no"); };
const Act kEscape = [](TestDriver& d, SOUI::SHostDialog*) { d.Key(VK_ESCAPE); };
const Act kCloseButton = [](TestDriver& d, SOUI::SHostDialog*) { d.Click(L"btn_close"); };
// Posted rather than sent, so the close reaches the box through its own message loop, as a close
// from the system would.
const Act kSystemClose = [](TestDriver&, SOUI::SHostDialog* dlg) { ::PostMessage(dlg->m_hWnd, WM_CLOSE, 0, 0); };
// Ends the box through its own CloseDlg instead of any button or key, the way named "modal stack"
// in the cases.
const Act kByStack = [](TestDriver&, SOUI::SHostDialog* dlg) { static_cast<SDlgTipChina*>(dlg)->CloseDlg(); };

class ShareCustomTest : public UiTest {};

// ConfirmUnwritableFolder returns true only for the ok button; the no button, escape, a posted
// WM_CLOSE and CloseDlg all give false, and each way shows the same title, two lines and button
// texts.
TEST_F(ShareCustomTest, TheUnwritableFolderPromptAgreesOnlyToOk) {
    const std::wstring folder = L"/home/user/Pressa输出";
    // The braced list deduces std::initializer_list<std::pair<Act, bool>> from its first element
    // and converts the rest; the structured binding copies each pair.
    for (auto [act, expect] :
         {std::pair{kOk, true}, {kNo, false}, {kEscape, false}, {kSystemClose, false}, {kByStack, false}}) {
        Seen seen;
        Answer(&seen, act);
        EXPECT_EQ(GetUIShareCustom()->ConfirmUnwritableFolder(folder), expect);
        EXPECT_EQ(seen.title, L"提示");
        EXPECT_EQ(seen.lines, (std::vector<std::wstring>{L"当前路径下无法创建文件，推荐导出至", folder}));
        EXPECT_EQ(seen.ok, L"更换到推荐目录");
        EXPECT_EQ(seen.no, L"取消");
    }
}

// With a folder there are three results: 1 to switch, 0 to continue, and -1 only for escape and
// the close button; a posted WM_CLOSE and CloseDlg give 0, like continuing.
TEST_F(ShareCustomTest, TheLowSpacePromptWithAFolder) {
    const std::wstring folder = L"/mnt/data/输出";
    struct Case {
        const char* how;
        Act act;
        int expect;
    };
    const Case cases[] = {
        {"switch", kOk, 1},
        {"continue", kNo, 0},
        {"escape", kEscape, -1},
        {"close button", kCloseButton, -1},
        {"system close", kSystemClose, 0},
        {"modal stack", kByStack, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Seen seen;
        Answer(&seen, c.act);
        EXPECT_EQ(GetUIShareCustom()->ConfirmLowSpaceFolder(folder), c.expect);
        EXPECT_EQ(seen.lines, (std::vector<std::wstring>{
                                  L"输出目录剩余空间不足，继续处理可能导致部分任务失败，推荐导出至", folder}));
        EXPECT_EQ(seen.ok, L"更换到推荐目录");
        EXPECT_EQ(seen.no, L"继续处理");
    }
}

// Without a folder the ok button continues with 0 and every other way out gives 1; the message is
// split over two lines instead of being followed by a folder.
TEST_F(ShareCustomTest, TheLowSpacePromptWithoutAFolder) {
    struct Case {
        const char* how;
        Act act;
        int expect;
    };
    const Case cases[] = {{"continue", kOk, 0},
                          {"cancel", kNo, 1},
                          {"escape", kEscape, 1},
                          {"system close", kSystemClose, 1},
                          {"modal stack", kByStack, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Seen seen;
        Answer(&seen, c.act);
        // An empty folder selects the variant without a folder.
        EXPECT_EQ(GetUIShareCustom()->ConfirmLowSpaceFolder(L""), c.expect);
        EXPECT_EQ(seen.lines, (std::vector<std::wstring>{L"输出目录剩余空间不足，继续处理可能导", L"致部分任务失败"}));
        EXPECT_EQ(seen.ok, L"继续处理");
        EXPECT_EQ(seen.no, L"取消处理");
    }
}

TEST_F(ShareCustomTest, OnePromptsObjectForTheWholeProcess) {
    IUIShareCustom* other = nullptr;
    // other is captured by reference and read only after join, so the comparison sees the value
    // the thread stored.
    std::thread t([&] { other = GetUIShareCustom(); });
    t.join();
    EXPECT_EQ(other, GetUIShareCustom());
}

TEST_F(ShareCustomTest, OpeningAFolderOpensCreatesOrTellsItIsMissing) {
    pressa::test::TempDir tmp("pressa-open");
    tmp.write("a_file", "x");
    std::vector<std::wstring> opened;
    // The opener is replaced by a recorder that reports success, so no file manager is started; it
    // is reset to null at the end of the test.
    pressa::ui::SetFolderOpener([&](const std::wstring& f) {
        opened.push_back(f);
        return true;
    });
    auto wide = [](const std::filesystem::path& p) { return SOUI::S_CA2W(p.string()); };

    // An existing folder goes to the file manager, nothing is asked.
    bool asked = false;
    // Armed before both calls: if either the existing folder or the deleted one opens a box, asked
    // becomes true.
    TestDriver::AnswerNextModal([&](SOUI::SHostDialog* d) {
        asked = true;
        d->EndDialog(1);
    });
    OpenInExplorer(nullptr, wide(tmp.path()));
    EXPECT_EQ(opened, std::vector<std::wstring>{wide(tmp.path())});

    // A deleted output folder is made again, silently and without opening it.
    OpenInExplorer(nullptr, wide(tmp / "删除了" / "输出"));
    // The missing path is made with its parents, and it is not passed to the opener, so opened
    // still holds one entry.
    EXPECT_TRUE(std::filesystem::is_directory(tmp / "删除了" / "输出"));
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_FALSE(asked);
    // Disarms the unused handler so it cannot answer the box of the next step.
    TestDriver::AnswerNextModal(nullptr);

    // One that cannot be made is shown, with the texts through the translator.
    auto* en = new SOUI::STranslator;
    pugi::xml_document lang;
    lang.load_string(R"(<language name="en"><context name="text"><item src="提示">Tip</item>
        <item src="该目录不存在">The folder does not exist</item><item src="确认">OK</item></context></language>)");
    ASSERT_TRUE(en->Load(lang.child("language")));
    app_->GetTranslator().InstallTranslator(en);
    // Drops this test's reference once the translator has been installed.
    en->Release();
    app_->GetTranslator().SetLanguage(L"en");
    // a_file is a regular file, so no folder can be made under it; this is the only path here that
    // brings up a box.
    const std::wstring blocked = wide(tmp / "a_file" / "输出");
    Seen seen;
    Answer(&seen, kOk);
    OpenInExplorer(nullptr, blocked);
    EXPECT_EQ(seen.title, L"Tip");
    EXPECT_EQ(seen.lines, (std::vector<std::wstring>{blocked, L"The folder does not exist"}));
    EXPECT_EQ(seen.ok, L"OK");
    // The no button keeps its untranslated text because the table has no entry for it.
    EXPECT_EQ(seen.no, L"取消") << "a text the table does not have stays as it is";
    EXPECT_EQ(opened.size(), 1u);
    pressa::ui::SetFolderOpener(nullptr);
}

// Without a file manager on the bus the folder goes to xdg-open; when that fails, the reason
// is shown instead of going to the error stream alone.
TEST_F(ShareCustomTest, AFolderThatCannotBeOpenedSaysWhy) {
    pressa::test::TempDir tmp("pressa-open");
    pressa::test::TempDir bin("pressa-bin");
    ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/pressa-bus");
    // PATH holds only the temporary bin directory, so the one xdg-open that can be found is the
    // script written for the case, and none when the case has no script.
    ScopedEnv path("PATH", bin.str().c_str());
    struct Case {
        const char* name;
        const char* opener;  // the stand-in xdg-open's script; null: none on PATH
        std::vector<std::wstring> lines;
    } cases[] = {
        {"opened", "exit 0", {}},
        {"no file manager", "exit 3", {L"无法打开导出文件夹：没有找到可以打开文件夹的文件管理器。"}},
        {"the file manager failed", "exit 4", {L"无法打开导出文件夹：文件管理器没有打开该文件夹。"}},
        {"no opener at all", nullptr, {L"无法打开导出文件夹：没有找到打开程序 xdg-open。"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both are removed for each case, so an earlier case's script cannot remain for the case
        // without one, and RunUntil waits only for this case's run.
        std::filesystem::remove(bin.path() / "xdg-open");
        const std::filesystem::path ran = tmp.path() / "ran";
        std::filesystem::remove(ran);
        if (c.opener) {
            // The script writes its first argument to the marker file, then exits with the case's
            // status: 0, 3 or 4, each with its own expected lines.
            auto script = bin.write("xdg-open", "#!/bin/sh\necho \"$1\" > '" + ran.string() + "'\n" + c.opener + "\n");
            // owner_all replaces the permission bits with read, write and execute for the owner,
            // so the script can run.
            std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        }
        Seen seen;
        bool shown = false;
        Answer(&seen, [&](TestDriver& d, SOUI::SHostDialog* dlg) {
            shown = true;
            kOk(d, dlg);
        });
        OpenInExplorer(nullptr, SOUI::S_CA2W(tmp.path().string()));
        // No expected lines means success: the test waits for the marker, then runs until idle
        // before reading what the script received.
        if (c.lines.empty()) {
            ASSERT_TRUE(TestDriver::RunUntil([&] { return std::filesystem::exists(ran); }));
            TestDriver::RunUntilIdle();
            EXPECT_EQ(pressa::test::read_file(ran), tmp.path().string() + "\n") << "the folder, as one argument";
        } else {
            // The reason box comes after OpenInExplorer has returned, so the loop runs until the
            // armed handler has answered it.
            ASSERT_TRUE(TestDriver::RunUntil([&] { return shown; }));
            EXPECT_EQ(seen.title, L"提示");
            EXPECT_EQ(seen.lines, c.lines);
            EXPECT_EQ(seen.ok, L"确认");
        }
        // In the success case no box opened, so the handler is still armed and has to be cleared.
        TestDriver::AnswerNextModal(nullptr);
    }
}

}  // namespace
