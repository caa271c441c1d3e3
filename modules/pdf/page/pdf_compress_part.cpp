/*
 * Serves the single PDF page. The constructor loads the PDF settings, attaches prompts and builds
 * the list with CPPDFAdapter, and the overrides supply the PDF path test, file filter and usage
 * pair. OnFirstInit fills the ratio combo with ten items, and OnRatioSelChange keeps
 * GetParam().ratio in step with the selection, so item i corresponds to the ratio (i + 1) * 10.
 */
#include "modules/pdf/page/pdf_compress_part.h"

#include "modules/mission/page/page_services.h"
#include "modules/pdf/page/pdf_adapter.h"
#include "services/global_setting.h"
#include "services/text.h"
#include "ui/combobox_ex.h"
#include "ui/share_custom.h"
#include "ui/window_helpers.h"

using pressa::mission::Tr;
using SOUI::SWindow;

namespace {

// Ten items give the ratios 10, 20, and so on up to 100.
constexpr int kRatioSteps = 10;

}  // namespace

CPDFCompressPart::CPDFCompressPart(SDlgBaseWnd* hostWnd, SCtrlPart* partCtrl)
    : CDocCompressPart(hostWnd, partCtrl, pressa::ui::ModuleId::Pdf,
                       {L"winPDFDropall", L"winPDFRight", L"lvPDFHeader", L"lvPDF", L"btnAdd", L"btnAddFolder",
                        L"btnEmpty", L"btnPDFConvert"},
                       {L"cbxPDFCompressModel", L"cbxPDFCompressLevel"}),
      pdfController_(&sink_) {
    // The Office page loads settings per type in SetDocType; this page loads its one set here,
    // before the list is built.
    pdfController_.param_.Load();
    pdfController_.SetPrompts(GetUIShareCustom());
    Build(pdfController_, &CPDocListAdapter::MakeOf<CPPDFAdapter>);
}

CPDFCompressPart::~CPDFCompressPart() { Shutdown(); }

// Only the last path component counts. "/a/Report.PDF" passes; "/a.pdf/notes" fails because the
// name "notes" has no dot; "x.pdf.bak" fails on "bak".
bool CPDFCompressPart::IsAcceptedPath(const std::wstring& path) {
    size_t slash = path.rfind(L'/');
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind(L'.');
    return dot != std::wstring::npos && ToLowerCopy(name.substr(dot + 1)) == L"pdf";
}

void CPDFCompressPart::SaveSettings() { pdfController_.param_.Save(); }

bool CPDFCompressPart::AcceptsPath(const std::wstring& path, std::wstring& reason) {
    if (IsAcceptedPath(path)) return true;
    reason = CPDocListAdapter::kReasonUnsupported;
    return false;
}

std::vector<pressa::services::FileTypeFilter> CPDFCompressPart::FileTypes() {
    return {{L"PDF File (*.pdf)", L"*.pdf"}};
}

void CPDFCompressPart::OnFirstInit() {
    InitModeAndLevel();
    SWindow* ratioWnd = Find(L"cbxPDFCompressRatio");
    // The class is checked before the static_cast, so a control of another class is left alone.
    if (ratioWnd && ratioWnd->IsClass(SComboBoxEx::GetClassName())) {
        auto* ratio = static_cast<SComboBoxEx*>(ratioWnd);
        // Items are inserted only into an empty list, so a second OnFirstInit on the same combo
        // adds no duplicates.
        if (ratio->GetCount() == 0 && ratio->GetListBox())
            for (int i = 0; i < kRatioSteps; ++i)
                ratio->GetListBox()->InsertString(-1, FormatWString(L"%d", (i + 1) * 10), -1, i);
        // A stored ratio below the first step selects nothing; one between two steps the lower.
        ratio->SetCurSel(GetParam().ratio / 10 - 1);
        ratio->subscribeEvent(SOUI::EventCBSelChange::EventID,
                              SOUI::Subscriber(&CPDFCompressPart::OnRatioSelChange, this));
    }
}

bool CPDFCompressPart::OnRatioSelChange(SOUI::EventArgs* e) {
    if (!ValidateComboSelection(e)) return false;
    // Selecting item 4 stores (4 + 1) * 10 = 50. A selection that fails validation leaves the
    // ratio unchanged.
    GetParam().ratio = (static_cast<SOUI::EventCBSelChange*>(e)->nCurSel + 1) * 10;
    return false;
}
