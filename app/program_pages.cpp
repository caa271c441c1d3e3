#include "app/program_pages.h"

#include "modules/image/page/part_image_controller.h"

namespace pressa::app {

PageFactoryTable ProgramPages() {
    PageFactoryTable pages;
    pages[ModuleId::Image] = MakePageFactory<SPartMoudleImageController>();
    // One line per module page, as each page joins the program (and its library in
    // app/CMakeLists.txt), for example:
    //   pages[ModuleId::Video] = MakePageFactory<CVVideoCompressPart>();
    //   pages[ModuleId::Audio] = MakePageFactory<SPartModuleAudioController>();
    //   pages[ModuleId::Pdf] = MakePageFactory<CPDFCompressPart>();
    //   pages[ModuleId::Gif] = MakePageFactory<CGGifCompressPart>();
    //   pages[ModuleId::PowerPoint] = MakeDocumentPageFactory<COfficeCompressPart>(3);
    //   pages[ModuleId::Word] = MakeDocumentPageFactory<COfficeCompressPart>(1);
    //   pages[ModuleId::Excel] = MakeDocumentPageFactory<COfficeCompressPart>(2);
    return pages;
}

}  // namespace pressa::app
