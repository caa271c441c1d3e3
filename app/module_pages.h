#pragma once
// Where the main window's module pages come from: one factory per module id. The program's
// table (program_pages.cpp) names the real page classes; tests give stand-ins. A module
// without a factory has no page: its tile and its button switch to nothing.
#include <functional>
#include <map>
#include <memory>

#include "ui/compress_part.h"
#include "ui/module_id.h"

namespace pressa::app {

using pressa::ui::ModuleId;

// Builds a page on its part control; the host is the main window.
using PageFactory = std::function<std::unique_ptr<ICompressPart>(SDlgBaseWnd* host, SCtrlPart* part)>;
using PageFactoryTable = std::map<ModuleId, PageFactory>;

// A page class built from (host, part control).
template <class Page>
PageFactory MakePageFactory() {
    return [](SDlgBaseWnd* host, SCtrlPart* part) -> std::unique_ptr<ICompressPart> {
        return std::make_unique<Page>(host, part);
    };
}

// A document page class, told its document type at once (1 Word, 2 Excel, 3 PowerPoint).
template <class Page>
PageFactory MakeDocumentPageFactory(int docType) {
    return [docType](SDlgBaseWnd* host, SCtrlPart* part) -> std::unique_ptr<ICompressPart> {
        auto page = std::make_unique<Page>(host, part);
        page->SetDocType(docType);
        return page;
    };
}

}  // namespace pressa::app
