// Every module page as the program builds it, on a stand-in for the main window, driven only as
// the main window drives a page: paths handed to LoadFiles on a loader thread, drops, and the
// messages the page posts back. A table of pages by a table of intake cases; then each page's
// output-folder box, shortened to its width and again when the box changes size.
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/program_pages.h"
#include "services/global_setting.h"
#include "services/text.h"
#include "tests/engine/media_fixtures.h"
#include "tests/modules/mission/page/page_fixture.h"
#include "tests/modules/office/office_fixtures.h"
#include "tests/modules/pdf/pdf_fixtures.h"
#include "tests/platform/imaging/image_fixtures.h"
#include "tests/support/run_program.h"
#include "tests/ui/out_dir_width.h"
#include "ui/combobox_ex.h"
#include "ui/control_registration.h"
#include "ui/ctrl_header_ctrl.h"
#include "ui/mc_listview_ex.h"
#include "ui/out_dir_box.h"

namespace pressa::test {
namespace {

namespace fs = std::filesystem;
using pressa::kit::TestDriver;
using pressa::ui::ModuleId;

const std::wstring kUnsupported = L"不支持该文件格式";
const std::wstring kDuplicate = L"已存在重复文件";

// What a page answers for a file of its kind that is gone or that it may not read: the reason
// it is refused under, or none when the page lists it by its name alone (its run reports it).
using Refusal = std::optional<std::wstring>;
const Refusal kListed = std::nullopt;

// One module page: where the main window puts it, a file of its kind made at test time, and
// what it answers for a file that is gone and for one it may not read.
struct PageKind {
    const char* name;
    ModuleId id;
    const char* part;
    const char* layout;
    const char* ext;
    std::function<void(const fs::path&)> make;
    Refusal gone;
    Refusal locked;
};

void PrintTo(const PageKind& page, std::ostream* os) { *os << page.name; }

void MakeWithFfmpeg(const fs::path& path, const std::string& source, const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"-f", "lavfi", "-i", source};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(path.string());
    ASSERT_TRUE(RunFfmpeg(args)) << "ffmpeg could not make " << path;
}

void MakeDocument(const fs::path& path, const std::string& typeFolder) {
    MakeOfficePackage(path, typeFolder, {{"image1.jpeg", NoiseJpegBytes(64, 48, 90)}});
}

// A file that is gone or may not be read is refused under its cause; the PDF page alone lists a
// document by its name and finds out when it runs.
const Refusal kGone = L"文件不存在；文件可能被删除/重命名或被移动到其他路径";
const Refusal kLocked = L"读取该文件失败，请检查文件权限";
const PageKind kPages[] = {
    {"Image", ModuleId::Image, "part_image", "part_image_compress", ".png",
     [](const fs::path& p) {
         InitImaging();
         MakeFixture(Fixture::PngAlpha, p);
     },
     kGone, kLocked},
    {"Video", ModuleId::Video, "part_video", "part_video_compress", ".mp4",
     [](const fs::path& p) {
         MakeWithFfmpeg(p, "testsrc=size=160x120:rate=10", {"-frames:v", "10", "-pix_fmt", "yuv420p"});
     },
     kGone, kLocked},
    {"Audio", ModuleId::Audio, "part_audio", "part_audio_compress", ".wav",
     [](const fs::path& p) {
         MakeWithFfmpeg(p, "sine=frequency=440:sample_rate=44100:duration=1", {"-ac", "2"});
     },
     kGone, kLocked},
    {"Pdf", ModuleId::Pdf, "part_pdf", "part_pdf_compress", ".pdf",
     [](const fs::path& p) { MakePdf(p, 1, PdfPicture::None); }, kListed, kListed},
    {"Gif", ModuleId::Gif, "part_gif", "part_gif_compress", ".gif",
     [](const fs::path& p) {
         MakeWithFfmpeg(p, "testsrc=size=160x120:rate=10", {"-frames:v", "12"});
     },
     kGone, kLocked},
    {"PowerPoint", ModuleId::PowerPoint, "part_ppt", "part_office_compress", ".pptx",
     [](const fs::path& p) { MakeDocument(p, "ppt"); }, kGone, kLocked},
    {"Word", ModuleId::Word, "part_word", "part_office_compress", ".docx",
     [](const fs::path& p) { MakeDocument(p, "word"); }, kGone, kLocked},
    {"Excel", ModuleId::Excel, "part_excel", "part_office_compress", ".xlsx",
     [](const fs::path& p) { MakeDocument(p, "xl"); }, kGone, kLocked},
};

// What a path handed to the page is.
enum class Input {
    Own,       // a file of the page's kind
    OtherOwn,  // another one
    Foreign,   // a text file
    Locked,    // a file of the page's kind that may not be read
    Gone,      // a file of the page's kind that is no longer there
    Blank,     // an empty path
};

// How the paths reach the page.
enum class Route {
    Load,  // the main window runs LoadFiles on its loader thread
    Drop,  // dropped on the page, which asks the main window to load them
};

struct IntakeCase {
    const char* name;
    Route route;
    std::vector<Input> inputs;
    bool cancelledBefore;  // the loading dialog was cancelled before the load began
    int rows;              // rows listed afterwards
    int handled;           // the load's current index at its end
    // Each input the page may refuse (by its index in `inputs`) with the page's answer; an
    // input the page lists after all adds a row.
    std::vector<std::pair<int, Refusal (*)(const PageKind&)>> refused;
};

void PrintTo(const IntakeCase& c, std::ostream* os) { *os << c.name; }

Refusal Unsupported(const PageKind&) { return kUnsupported; }
Refusal Duplicate(const PageKind&) { return kDuplicate; }
Refusal GoneReason(const PageKind& page) { return page.gone; }
Refusal LockedReason(const PageKind& page) { return page.locked; }

const IntakeCase kCases[] = {
    {"DroppedFileOfItsKind", Route::Drop, {Input::Own}, false, 1, 1, {}},
    // A drop passes over an empty name; the names after it still count.
    {"DropWithAnEmptyNameInTheMiddle", Route::Drop, {Input::Own, Input::Blank, Input::OtherOwn}, false, 2, 2, {}},
    {"FileOfAnotherKind", Route::Load, {Input::Foreign}, false, 0, 1, {{0, &Unsupported}}},
    {"SameFileTwice", Route::Load, {Input::Own, Input::Own}, false, 1, 2, {{1, &Duplicate}}},
    {"UnreadableFile", Route::Load, {Input::Locked}, false, 0, 1, {{0, &LockedReason}}},
    {"VanishedFile", Route::Load, {Input::Gone}, false, 0, 1, {{0, &GoneReason}}},
    {"EmptyPathInTheMiddle", Route::Load, {Input::Own, Input::Blank, Input::OtherOwn}, false, 2, 3, {}},
    {"CancelledBeforeTheFirstFile", Route::Load, {Input::Own, Input::OtherOwn}, true, 0, 0, {}},
};

// The first window of that class below `w`.
template <class T>
T* FirstBelow(SOUI::SWindow* w) {
    for (SOUI::SWindow* child : w->GetChildren()) {
        if (auto* found = dynamic_cast<T*>(child)) return found;
        if (T* found = FirstBelow<T>(child)) return found;
    }
    return nullptr;
}

// A file of each page's kind, made once per test program and copied where a test needs it.
const fs::path& Sample(const PageKind& kind) {
    static TempDir samples("pressa-page-samples");
    static std::map<ModuleId, fs::path> made;
    auto it = made.find(kind.id);
    if (it != made.end()) return it->second;
    const fs::path path = samples / (std::string("sample") + kind.ext);
    kind.make(path);
    return made[kind.id] = path;
}

std::wstring HeaderTitle(int rows) {
    return rows > 0 ? L"   文件名称（" + std::to_wstring(rows) + L"）" : std::wstring(L"   文件名称");
}

// One page on the stand-in main window.
class PagesTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        pressa::ui::RegisterControls(*app_);
        GlobalSetting::Instance().doneCreatDir = false;
        pressa::ui::SetFileChooserFactory(
            [this] { return std::make_unique<ScriptedChooser>(&chooserPicks_, &chooserOptions_); });
    }
    void TearDown() override {
        ClosePage();
        pressa::ui::SetFileChooserFactory(nullptr);
        GlobalSetting::Instance().doneCreatDir = true;
        UiTest::TearDown();
    }

    // The page as the page manager builds and shows it.
    void OpenPage(const PageKind& kind) {
        kind_ = &kind;
        AddLayouts({{"LAYOUT:mission_page_host", PageHostLayout(kind.part, kind.layout)}});
        host_ = std::make_unique<PageHost>();
        host_->Create(nullptr, 0, 0, 0, 0);
        host_->ShowWindow(SW_SHOWNORMAL);
        CDlgModalStack::GetInstance().AddOwnerWindow(host_->m_hWnd);
        const std::string part = kind.part;
        auto* partCtrl = host_->FindChildByName2<SCtrlPart>(SOUI::SStringW(std::wstring(part.begin(), part.end())));
        ASSERT_NE(partCtrl, nullptr);
        part_ = partCtrl;
        page_ = Factories().at(kind.id)(host_.get(), partCtrl);
        ASSERT_NE(page_, nullptr);
        host_->Attach(page_.get(), static_cast<int>(kind.id));
        host_->UpdateLayoutNow();
    }
    // The page is left for the home page: a list that holds files is emptied first (the pages
    // that keep their lists beyond the page start the next test empty).
    void ClosePage() {
        if (host_) host_->JoinLoader();
        if (page_) {
            TestDriver::RunUntilIdle();
            if (Rows() > 0) {
                TestDriver::AnswerNextModal([](SOUI::SHostDialog* dlg) { TestDriver(dlg).Click(L"btn_ok"); });
                EXPECT_TRUE(page_->ConfirmSwitch(L"首页"));
                TestDriver::RunUntilIdle();
                EXPECT_EQ(Rows(), 0);
            }
            host_->Detach();
            page_.reset();
        }
        if (host_) host_->DestroyWindow();
        host_.reset();
    }

    static const pressa::app::PageFactoryTable& Factories() {
        static const pressa::app::PageFactoryTable pages = pressa::app::ProgramPages();
        return pages;
    }

    // The rows of the page's list and its header's title.
    int Rows() {
        if (!part_) return -1;
        auto* list = FirstBelow<SMCListViewEx>(part_);
        return list && list->GetAdapter() ? list->GetAdapter()->getCount() : -1;
    }
    std::wstring Header() {
        auto* header = part_ ? FirstBelow<SCtrlHeaderCtrl>(part_) : nullptr;
        return header ? std::wstring(header->GetItemText(0)) : L"(no header)";
    }

    // Hands the paths over and serves messages until the load has been reported.
    void Load(const std::vector<std::wstring>& paths, Route route) {
        const size_t before = host_->imports.size();
        if (route == Route::Drop) {
            auto* drop = dynamic_cast<IFileDropHandler*>(page_.get());
            ASSERT_NE(drop, nullptr) << "the page takes no drops";
            drop->OnDrop(&paths);
        } else {
            ASSERT_TRUE(pressa::ui::PostLoadFiles(host_->m_hWnd, paths, kind_->id));
        }
        ASSERT_TRUE(TestDriver::RunUntil([&] { return host_->imports.size() > before; }, std::chrono::minutes(2)))
            << "the load was never reported";
        TestDriver::RunUntilIdle();
        host_->UpdateLayoutNow();
    }

    std::wstring MakeInput(Input input, const std::string& stem) {
        const fs::path own = files_ / (stem + kind_->ext);
        switch (input) {
            case Input::Own:
            case Input::OtherOwn:
            case Input::Locked:
                if (!fs::exists(own)) fs::copy_file(Sample(*kind_), own);
                if (input == Input::Locked) fs::permissions(own, fs::perms::none);
                return Utf8ToWString(own.string());
            case Input::Foreign:
                return Utf8ToWString(files_.write(stem + ".txt", "not a file of any page\n").string());
            case Input::Gone:
                return Utf8ToWString(own.string());
            case Input::Blank:
                return L"";
        }
        return L"";
    }

    const PageKind* kind_ = nullptr;
    std::unique_ptr<PageHost> host_;
    std::unique_ptr<ICompressPart> page_;
    SCtrlPart* part_ = nullptr;
    std::vector<std::wstring> chooserPicks_;
    DWORD chooserOptions_ = 0;
    TempDir files_{"pressa-page-files"};
};

// Root reads every file: a case with a file that may not be read runs again in a test program
// of the unprivileged user "nobody". True when this process is the one to check.
bool RunsUnprivileged() {
    if (::geteuid() != 0) return true;
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    char exe[PATH_MAX] = {};
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    EXPECT_GT(n, 0);
    if (n <= 0) return false;
    ChildEnvironment env({"HOME=/tmp"});
    RunOptions options;
    options.environment = env.get();
    ProgramRun run = RunProgram({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", exe,
                                 std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()},
                                options);
    EXPECT_TRUE(run.Ok()) << "the case as an unprivileged user: exit " << run.exitCode;
    return false;
}

class PageIntake : public PagesTest, public testing::WithParamInterface<std::tuple<PageKind, IntakeCase>> {};

TEST_P(PageIntake, RowsReasonsAndTheHeaderCount) {
    const PageKind& kind = std::get<0>(GetParam());
    const IntakeCase& c = std::get<1>(GetParam());
    bool locked = false;
    for (Input input : c.inputs) locked = locked || input == Input::Locked;
    if (locked && !RunsUnprivileged()) return;

    OpenPage(kind);
    std::vector<std::wstring> paths;
    for (size_t i = 0; i < c.inputs.size(); ++i) {
        const Input input = c.inputs[i];
        // The same file twice is one path given twice.
        const bool again = input == Input::Own && i > 0 && c.inputs[0] == Input::Own;
        paths.push_back(again ? paths[0] : MakeInput(input, input == Input::OtherOwn ? "乙" : "甲"));
    }
    ImportFailureMap expected;
    int rows = c.rows;
    for (const auto& [index, answer] : c.refused) {
        if (const Refusal reason = answer(kind)) expected[*reason].push_back(paths[static_cast<size_t>(index)]);
        else ++rows;
    }

    if (c.cancelledBefore) page_->cancel = 1;
    Load(paths, c.route);
    page_->cancel = 0;

    ASSERT_EQ(host_->imports.size(), 1u) << "one report per load";
    EXPECT_EQ(host_->imports[0], expected);
    EXPECT_EQ(host_->importModules[0], rows > 0 ? static_cast<LPARAM>(kind.id) : pressa::ui::kNoModuleListed);
    EXPECT_EQ(page_->currentIndex.load(), c.handled);
    EXPECT_EQ(page_->loading.load(), 0);
    EXPECT_EQ(host_->filesAdded, rows) << "each file taken is announced";
    EXPECT_EQ(Rows(), rows);
    EXPECT_EQ(Header(), HeaderTitle(rows));
}

std::string IntakeName(const testing::TestParamInfo<std::tuple<PageKind, IntakeCase>>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Pages, PageIntake, testing::Combine(testing::ValuesIn(kPages), testing::ValuesIn(kCases)),
                         IntakeName);

class PageOutDir : public PagesTest, public testing::WithParamInterface<PageKind> {};

TEST_P(PageOutDir, ALongFolderIsShortenedToTheBoxAndAgainWhenTheBoxChangesSize) {
    const PageKind& kind = GetParam();
    OpenPage(kind);
    // The options take input once the list holds a file.
    Load({MakeInput(Input::Own, "甲")}, Route::Load);
    ASSERT_EQ(Rows(), 1);

    const fs::path folder = files_ / "一个相当长的输出文件夹名称" / "用来看中间省略的效果" / "再长一点";
    fs::create_directories(folder);
    const std::wstring shown = Utf8ToWString(folder.string()) + L"/";
    auto* box = host_->FindChildByName2<SComboBoxEx>(L"cbx_outdir");
    ASSERT_NE(box, nullptr);
    // The user picks "自定义目录" and then the folder.
    chooserPicks_ = {Utf8ToWString(folder.string())};
    const int old = box->GetCurSel();
    box->SetCurSel(static_cast<int>(pressa::ui::OutDirChoice::Browse));
    EventCBSelChanging pick(box);
    pick.nOldSel = old;
    pick.nNewSel = static_cast<int>(pressa::ui::OutDirChoice::Browse);
    box->FireEvent(pick);
    TestDriver::RunUntilIdle();
    ASSERT_EQ(box->GetCurSel(), static_cast<int>(pressa::ui::OutDirChoice::Chosen));
    ASSERT_EQ(std::wstring(box->GetAttribute(L"tip")), shown) << "the tip holds the whole folder";

    const std::wstring item = box->GetLBText(0);
    EXPECT_NE(item.find(L"..."), std::wstring::npos) << "the folder does not fit the box: " << WStringToUtf8(item);
    EXPECT_LE(box->MeasureText(item.c_str()).cx, box->GetTextRect().Width());
    ExpectOutDirFollowsWidth(box, shown);
}

std::string PageName(const testing::TestParamInfo<PageKind>& page) { return page.param.name; }

INSTANTIATE_TEST_SUITE_P(Pages, PageOutDir, testing::ValuesIn(kPages), PageName);

// The image page's toolbar in a window narrower than the page was drawn for: the tutorial hint
// gives way so that the clear button stays whole, and comes back when there is room.
TEST_F(PagesTest, TheImageToolbarKeepsItsButtonsWholeInANarrowWindow) {
    OpenPage(kPages[0]);
    ASSERT_EQ(kPages[0].id, ModuleId::Image);
    SOUI::SWindow* clear = host_->FindChildByName(L"btn_img_delete");
    SOUI::SWindow* hint = host_->FindChildByName(L"txt_helper");
    ASSERT_TRUE(clear && hint);
    for (const auto& [width, hintShown] : {std::pair{1280, true}, std::pair{1000, false}, std::pair{1280, true}}) {
        SCOPED_TRACE(width);
        host_->MoveWindow(0, 0, width, 760);
        host_->UpdateLayoutNow();
        TestDriver::RunUntilIdle();
        EXPECT_LE(clear->GetWindowRect().right, clear->GetParent()->GetWindowRect().right) << "the clear button is cut";
        EXPECT_EQ(hint->IsVisible(FALSE) != FALSE, hintShown);
    }
}

}  // namespace
}  // namespace pressa::test
