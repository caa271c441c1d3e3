/*
 * Builds the table that maps each module id to the factory that makes its page. Before the table
 * is built it installs the callbacks through which the modules reach the program: the result box
 * shown after a fully converted run, and the tutorial link. Image, audio and mission each get
 * their own setter, so each module holds its own copy of the opener. The three office modules
 * share one part class and are told apart only by the number given to its factory.
 */
#include "app/program_pages.h"

#include "app/online_links.h"
#include "modules/audio/page/audio_page_hooks.h"
#include "modules/audio/page/part_module_audio_controller.h"
#include "modules/gif/page/gif_compress_part.h"
#include "modules/image/page/part_image_controller.h"
#include "modules/image/page/result_box.h"
#include "modules/mission/page/page_services.h"
#include "modules/office/page/office_compress_part.h"
#include "modules/pdf/page/pdf_compress_part.h"
#include "modules/video/page/video_compress_part.h"
#include "services/online_info.h"
#include "ui/dlg_tip_h.h"
#include "ui/open_url.h"

namespace pressa::app {
namespace {

// The result box every module opens after a run in which every file was converted.
int ShowResultBox(HWND owner, int mode, const std::wstring& text1, const std::wstring& text2, const std::wstring& title,
                  const std::wstring& okText, const std::wstring& cancelText) {
    SDlgTipH box(mode, text1.c_str(), text2.c_str(), title.c_str(), okText.c_str(), cancelText.c_str());
    // Modal over owner; the dialog's result is narrowed to int.
    return static_cast<int>(box.DoModal(owner));
}

// What the pages reach outside their modules: the program's result box and its online inputs.
void InstallPageServices() {
    pressa::image::SetResultBoxOpener([](HWND owner) {
        // The image and mission openers fix everything but the owner: export-success mode, two
        // empty lines, and fixed title and button labels.
        return ShowResultBox(owner, SDlgTipH::kModeExportSuccess, L"", L"", L"导出成功", L"确认", L"取消");
    });
    // Audio gets the function itself, so it picks the mode and every text.
    pressa::audio::SetResultBox(&ShowResultBox);
    pressa::mission::SetResultBox([](HWND owner) {
        return ShowResultBox(owner, SDlgTipH::kModeExportSuccess, L"", L"", L"导出成功", L"确认", L"取消");
    });
    SPartMoudleImageController::SetHelpLinkOpener([] { OpenTutorialOrTell(); });
}

}  // namespace

PageFactoryTable ProgramPages() {
    // Installed before any factory exists, so every page the table makes finds its openers already
    // set.
    InstallPageServices();
    PageFactoryTable pages;
    pages[ModuleId::Image] = MakePageFactory<SPartMoudleImageController>();
    pages[ModuleId::Audio] = MakePageFactory<SPartModuleAudioController>();
    pages[ModuleId::Video] = MakePageFactory<CVVideoCompressPart>();
    pages[ModuleId::Gif] = MakePageFactory<CGGifCompressPart>();
    pages[ModuleId::Pdf] = MakePageFactory<CPDFCompressPart>();
    // One class for three document kinds; the numbers 3, 1 and 2 are what tell PowerPoint, Word
    // and Excel apart.
    pages[ModuleId::PowerPoint] = MakeDocumentPageFactory<COfficeCompressPart>(3);
    pages[ModuleId::Word] = MakeDocumentPageFactory<COfficeCompressPart>(1);
    pages[ModuleId::Excel] = MakeDocumentPageFactory<COfficeCompressPart>(2);
    return pages;
}

}  // namespace pressa::app
