/*
 * One class serves the Word, Excel and PowerPoint pages. A three-row table keyed by the document
 * type supplies the module id, hint, file filter, path test and usage pair, and every
 * type-dependent override reads it through RowOf. The constructor wires the Office controller to
 * the page's sink, binds the quality-ratio step edit to the parameters' ratio and builds the list
 * with CPOfficeAdapter. SetDocType must come before the type-dependent calls: until then RowOf
 * finds no row, so paths are refused, no filter is offered and no hint is shown.
 */
#include "modules/office/page/office_compress_part.h"

#include "modules/document/doc_out_param.h"
#include "modules/mission/page/page_services.h"
#include "modules/office/page/office_adapter.h"
#include "services/office_file_types.h"
#include "services/text.h"
#include "ui/help_tip.h"
#include "ui/share_custom.h"
#include "ui/tooltip.h"

using pressa::mission::Tr;
using pressa::ui::ModuleId;
using SOUI::SWindow;

namespace {

// What differs between the three document types.
struct DocTypeRow {
    pressa::ui::ModuleId moduleId;
    const wchar_t* hint;
    pressa::services::FileTypeFilter filter;
    // The path test used by AcceptsPath; any path it rejects gets the unsupported reason.
    bool (*accepts)(const std::wstring& path);
    DocUsageValues usage;
};

// Maps 1, 2 and 3 to the Word, Excel and PowerPoint rows at index docType - 1, so 2 gives Excel.
// Any other value, including the 0 held before SetDocType, gives nullptr, and every caller checks
// for it.
const DocTypeRow* RowOf(int docType) {
    static const DocTypeRow rows[] = {
        {ModuleId::Word, L"仅支持docx格式文件", {L"Word File (*.docx)", L"*.docx"}, IsWordFile, {L"Word", L"docx"}},
        {ModuleId::Excel, L"仅支持xlsx格式文件", {L"Excel File (*.xlsx)", L"*.xlsx"}, IsExcelFile, {L"Excel", L"xlsx"}},
        {ModuleId::PowerPoint,
         L"仅支持pptx格式文件",
         {L"PPT File (*.pptx)", L"*.pptx"},
         IsPowerPointFile,
         {L"PPT", L"pptx"}},
    };
    return docType >= 1 && docType <= 3 ? &rows[docType - 1] : nullptr;
}

}  // namespace

// The base starts with NoDocumentType, and SetDocType sets the real module later. The step edit
// finds its three controls through Find, is given the parameters' ratio range, and writes each
// value it reports straight into GetParam().ratio.
COfficeCompressPart::COfficeCompressPart(SDlgBaseWnd* hostWnd, SCtrlPart* partCtrl)
    : CDocCompressPart(hostWnd, partCtrl, ModuleId::NoDocumentType,
                       {L"winOfficeDropall", L"winOfficeRight", L"lvOfficeHeader", L"lvOffice", L"btnAdd",
                        L"btnAddFolder", L"btnEmpty", L"btnOfficeConvert"},
                       {L"cbxOfficeCompressModel", L"cbxOfficeCompressLevel"}),
      officeController_(&sink_),
      ratio_([this](const wchar_t* name) { return Find(name); },
             {L"editOfficeCompressRatio", L"btnCompressRatioUp", L"btnCompressRatioDown"},
             pressa::document::CDocOutParamBase::RatioRange(), [this](int value) { GetParam().ratio = value; }) {
    officeController_.SetPrompts(GetUIShareCustom());
    Build(officeController_, &CPDocListAdapter::MakeOf<CPOfficeAdapter>);
}

// Shutdown runs here, while officeController_ is still alive, because members are destroyed only
// after this body.
COfficeCompressPart::~COfficeCompressPart() { Shutdown(); }

// Unknown types, including 0 before SetDocType, map to NoDocumentType.
pressa::ui::ModuleId COfficeCompressPart::ModuleIdOf(int docType) {
    const DocTypeRow* row = RowOf(docType);
    return row ? row->moduleId : ModuleId::NoDocumentType;
}

// The controller gets the type before Load(docType), so both agree on whose settings are loaded.
// SaveSettings later stores under the same docType_, which keeps each type's settings apart.
void COfficeCompressPart::SetDocType(int docType) {
    docType_ = docType;
    officeController_.docType_ = docType;
    officeController_.param_.Load(docType);
    moduleId_ = ModuleIdOf(docType);
}

void COfficeCompressPart::SaveSettings() { officeController_.param_.Save(docType_); }

bool COfficeCompressPart::AcceptsPath(const std::wstring& path, std::wstring& reason) {
    const DocTypeRow* row = RowOf(docType_);
    // With no known type, every path is refused with the unsupported reason.
    if (row && row->accepts(path)) return true;
    reason = CPDocListAdapter::kReasonUnsupported;
    return false;
}

std::vector<pressa::services::FileTypeFilter> COfficeCompressPart::FileTypes() {
    const DocTypeRow* row = RowOf(docType_);
    // An unknown type offers an empty filter list.
    if (!row) return {};
    return {row->filter};
}

DocUsageValues COfficeCompressPart::Usage() const {
    const DocTypeRow* row = RowOf(docType_);
    // An unknown type gives a pair of null pointers.
    return row ? row->usage : DocUsageValues{nullptr, nullptr};
}

void COfficeCompressPart::OnFirstInit() {
    // The hint is skipped for an unknown type. The ratio is shown with its loaded value before the
    // subscription starts.
    if (const DocTypeRow* row = RowOf(docType_)) SetHint(row->hint);
    InitModeAndLevel();
    ratio_.Show(GetParam().ratio);
    ratio_.Subscribe();
    pressa::ui::SetHelpTip(hostWnd_, Find(L"btnHelpCompressRatio"), tooltip_,
                           L"范围: 1～100,质量参数越低,导出的文件越小,\n图片清晰度也会越低");
}
