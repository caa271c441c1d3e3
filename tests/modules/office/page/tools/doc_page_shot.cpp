// Shows the Word, Excel, PowerPoint or PDF page on a main-window stand-in on the GTK host, in
// the middle of a run over documents made here (some done, one failed, one converting, the
// rest waiting), and saves a picture of that part of the screen. With --scene empty the page
// before any file. A tool for looking at the result, not a test:
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" sh -c 'xcompmgr &
//     build-asan/tests/modules/office/page/doc_page_shot --page word --out /tmp/word.png'
//   (--page excel, ppt or pdf for the others; --scene empty for the empty page)
//
// --hold-ms N waits that long for the compositor; --scale N shows the window at N percent.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "modules/mission/page/page_services.h"
#include "modules/office/page/office_compress_part.h"
#include "modules/pdf/page/pdf_compress_part.h"
#include "services/global_setting.h"
#include "services/text.h"
#include "tests/modules/mission/page/page_host.h"
#include "tests/modules/office/office_fixtures.h"
#include "tests/modules/pdf/pdf_fixtures.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/tools/shot_support.h"
#include "ui/control_registration.h"
#include "ui/dpi.h"

// The fixtures keep their caches in the process's data folder (a test's main makes it).
namespace pressa::test {
const std::filesystem::path& data_dir() {
    static const std::filesystem::path dir(getenv("PRESSA_DATA_DIR"));
    return dir;
}
}  // namespace pressa::test

namespace {

namespace fs = std::filesystem;
using pressa::kit::TestDriver;
using RunState = CDocInfoItem::RunState;

struct Options {
    std::string page = "word";
    std::string scene = "run";
};

const char* TypeFolder(const std::string& page) { return page == "excel" ? "xl" : page == "ppt" ? "ppt" : "word"; }
const char* Extension(const std::string& page) {
    return page == "excel" ? ".xlsx" : page == "ppt" ? ".pptx" : page == "pdf" ? ".pdf" : ".docx";
}

// Documents of different weight, so that the run is caught with some done and one going; the
// third one cannot be read and its row ends failed.
std::vector<fs::path> MakeDocuments(const fs::path& dir, const std::string& page) {
    const char* const names[] = {"2026年度工作总结", "产品需求说明书_v3", "损坏的文件",   "市场调研报告_华东区",
                                 "会议纪要_第12次",  "员工培训手册",      "项目预算明细", "客户满意度调查",
                                 "季度财务分析",     "招标文件_正式版",   "技术方案评审", "用户手册_简体中文版"};
    std::vector<fs::path> files;
    std::vector<std::string> photos;
    if (page != "pdf")
        for (int i = 0; i < 4; ++i) photos.push_back(pressa::test::NoiseJpegBytes(900 + 300 * i, 700 + 200 * i, 95));
    for (int i = 0; i < 12; ++i) {
        fs::path out = dir / (std::string(names[i]) + Extension(page));
        if (i == 2) {
            // The Office list takes only packages: this one is broken after it was listed.
            if (page != "pdf") {
                pressa::test::MakeOfficePackage(out, TypeFolder(page), {});
            } else if (FILE* f = std::fopen(out.string().c_str(), "wb")) {
                std::fputs("%PDF-1.4\nbroken\n", f);
                std::fclose(f);
            }
            files.push_back(out);
            continue;
        }
        try {
            if (page == "pdf") {
                pressa::test::MakePdf(out, 4 + 6 * (i % 3), pressa::test::PdfPicture::HighRes);
            } else {
                pressa::test::MediaFiles media;
                for (int k = 0; k < 3 + 3 * (i % 3); ++k)
                    media.push_back({"image" + std::to_string(k + 1) + ".jpeg", photos[static_cast<size_t>(k) % 4]});
                pressa::test::MakeOfficePackage(out, TypeFolder(page), media);
            }
            files.push_back(out);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
    }
    return files;
}

// From now on every dialog is closed as soon as it shows (the run's result when it is stopped).
void CloseEveryDialog() {
    TestDriver::AnswerNextModal([](SOUI::SHostDialog* d) {
        CloseEveryDialog();
        d->EndDialog(8);
    });
}

template <class Page>
int Shoot(const shot::Options& opt, const Options& what, const std::vector<fs::path>& files, const fs::path& outdir,
          const wchar_t* partName, int docType) {
    pressa::test::PageHost host;
    host.Create(nullptr, 120, 60, 0, 0);
    if (opt.scale != 100) {
        SOUI::CRect rc = host.GetWindowRect();
        pressa::ui::ApplyDpiScale(&host, opt.scale, SOUI::CRect(rc.TopLeft(), rc.Size()));
    }
    host.ShowWindow(SW_SHOWNORMAL);
    CDlgModalStack::GetInstance().AddOwnerWindow(host.m_hWnd);
    auto* part = host.FindChildByName2<SCtrlPart>(partName);
    if (!part) return 1;
    auto page = std::make_unique<Page>(&host, part);
    if constexpr (std::is_same_v<Page, COfficeCompressPart>) page->SetDocType(docType);
    page->GetParam().outputdir = Utf8ToWString(outdir.string()) + L"/";
    page->GetParam().outputType = 1;
    host.Attach(page.get(), static_cast<int>(page->GetModuleId()));
    TestDriver::RunUntil([&] { return host.GetNative()->IsDrawn(); }, std::chrono::seconds(10));

    if (what.scene != "empty") {
        auto* list = new std::vector<std::wstring>;
        for (const auto& f : files) list->push_back(Utf8ToWString(f.string()));
        ::PostMessage(host.m_hWnd, WM_LOAD_FILES, reinterpret_cast<WPARAM>(list),
                      static_cast<LPARAM>(page->GetModuleId()));
        TestDriver::RunUntil([&] { return !host.imports.empty(); }, std::chrono::seconds(120));
    }
    if (docType != 0 && what.scene != "empty") {
        // The broken package of the Office list is broken only now that it is listed.
        for (const auto& f : files)
            if (f.filename().string().find("损坏") != std::string::npos) {
                FILE* out = std::fopen(f.string().c_str(), "wb");
                if (out) {
                    std::fputs("not a package any more", out);
                    std::fclose(out);
                }
            }
    }
    SOUI::CRect area = host.GetWindowRect();
    area.InflateRect(16, 16);
    bool saved = false;
    if (what.scene == "run") {
        CloseEveryDialog();
        TestDriver(&host).Click(docType != 0 ? L"btnOfficeConvert" : L"btnPDFConvert");
        auto* adapter = page->GetAdapter();
        auto midRun = [&] {
            int done = 0;
            bool going = false;
            for (CDocInfoItem* item : adapter->GetItems()) {
                RunState run = item->runState.load();
                if (run == RunState::Done || run == RunState::Failed) ++done;
                std::lock_guard<std::mutex> guard(item->lock);
                if (run == RunState::Running && item->progress >= 20 && item->progress <= 80) going = true;
            }
            return done >= 4 && going;
        };
        if (!TestDriver::RunUntil(midRun, std::chrono::seconds(180)))
            std::fprintf(stderr, "the run was not caught mid-way\n");
        ::SendMessage(host.m_hWnd, WM_TIMER, pressa::mission::kProgressTimerId, 0);
        shot::Hold(opt.holdMs);
        saved = shot::SaveScreen(area, opt.out);
        page->GetManager().StopAll();
        TestDriver::RunUntil([&] { return page->GetManager().GetRunningCount() == 0; }, std::chrono::seconds(60));
    } else {
        shot::Hold(opt.holdMs);
        saved = shot::SaveScreen(area, opt.out);
    }
    TestDriver::RunUntilIdle();
    host.JoinLoader();
    host.Detach();
    page.reset();
    host.DestroyWindow();
    if (!saved) std::fprintf(stderr, "the picture was not saved\n");
    return saved ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    shot::Options opt = shot::ParseOptions(argc, argv, {"doc_page.png", 1200, 100, ""});
    Options what;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--page") what.page = argv[i + 1];
        else if (a == "--scene") what.scene = argv[i + 1];
    }
    pressa::test::TempDir data("pressa-shot-data"), files("pressa-shot-files"), out("pressa-shot-out");
    setenv("PRESSA_DATA_DIR", data.str().c_str(), 1);
    const bool pdf = what.page == "pdf";
    const char* partName = pdf                    ? "part_pdf"
                           : what.page == "excel" ? "part_excel"
                           : what.page == "ppt"   ? "part_ppt"
                                                  : "part_word";
    std::string layout = pressa::test::PageHostLayout(partName, pdf ? "part_pdf_compress" : "part_office_compress");
    shot::ToolApp tool("mission_page_host", layout.c_str());
    if (tool.failure()) return tool.failure();
    pressa::ui::RegisterControls(tool.app());
    GlobalSetting::Instance().doneCreatDir = false;
    pressa::mission::SetShowInFolder([](HWND, const std::wstring&) { return true; });
    std::vector<fs::path> sources =
        what.scene == "empty" ? std::vector<fs::path>() : MakeDocuments(files.path(), what.page);
    const std::wstring part(partName, partName + std::string(partName).size());
    int docType = what.page == "excel" ? 2 : what.page == "ppt" ? 3 : 1;
    int rc = pdf ? Shoot<CPDFCompressPart>(opt, what, sources, out.path(), part.c_str(), 0)
                 : Shoot<COfficeCompressPart>(opt, what, sources, out.path(), part.c_str(), docType);
    if (rc == 0) std::printf("%s\n", opt.out.c_str());
    return rc;
}
