/*
 * Binds the document page's compression controls to its settings object. The level and mode combos
 * are filled once, their selections are written straight into the options, and the mode switches
 * between the level and ratio rows. It also supplies the output-folder fields and the usage values
 * the shared mission part reports.
 */
#include "modules/document/page/doc_compress_part.h"

#include "modules/mission/page/mission_compress_part_impl.h"
#include "ui/combobox_ex.h"
#include "ui/window_helpers.h"

// Instantiates the shared mission part for document records here, from the template body included
// above.
template class CMissionCompressPartT<CDocInfoItem>;

using pressa::mission::Tr;
using SOUI::SWindow;

namespace {

// The class is checked before the static_cast; a null window or one of another class gives null.
SComboBoxEx* ComboOf(SWindow* w) {
    return w && w->IsClass(SComboBoxEx::GetClassName()) ? static_cast<SComboBoxEx*>(w) : nullptr;
}

// Fills an empty combo with the texts (each item's data its index) and selects `sel`.
void FillCombo(SComboBoxEx* combo, std::initializer_list<const wchar_t*> texts, int sel) {
    // Only an empty combo is filled, so a repeated call adds no duplicate items and just selects
    // again.
    if (combo->GetCount() == 0 && combo->GetListBox()) {
        int i = 0;
        for (const wchar_t* text : texts) combo->GetListBox()->InsertString(-1, Tr(text), -1, i++);
    }
    combo->SetCurSel(sel);
}

}  // namespace

CDocCompressPart::CDocCompressPart(SDlgBaseWnd* hostWnd, SCtrlPart* partCtrl, pressa::ui::ModuleId moduleId,
                                   MissionPageControls controls, DocPageOptionControls options)
    : CMissionCompressPartT<CDocInfoItem>(hostWnd, partCtrl, moduleId, controls), options_(options) {}

CDocCompressPart::~CDocCompressPart() = default;

pressa::ui::OutDirFields CDocCompressPart::OutDir() { return {GetParam().outputdir, GetParam().outputType}; }

std::map<std::wstring, std::wstring> CDocCompressPart::UsageValues(CDocInfoItem*) {
    DocUsageValues usage = Usage();
    // Without a module name no usage values are reported; the format fills two keys.
    if (!usage.module) return {};
    return {
        {L"function_module", usage.module}, {L"export_format", usage.format}, {L"material_phonology", usage.format}};
}

void CDocCompressPart::SetHint(const wchar_t* text) {
    if (SWindow* hint = Find(L"txtSupportFileFormats")) hint->SetWindowText(Tr(text));
}

void CDocCompressPart::ShowModeRows(int model) {
    if (SWindow* level = Find(L"winCompressLevel")) level->SetVisible(model == 0 ? TRUE : FALSE, TRUE);
    if (SWindow* ratio = Find(L"winCompressRatio")) ratio->SetVisible(model == 1 ? TRUE : FALSE, TRUE);
}

void CDocCompressPart::InitModeAndLevel() {
    pressa::document::CDocOutParamBase& param = GetParam();
    if (SComboBoxEx* level = ComboOf(Find(options_.level))) {
        // The items are in level order, so param.level is the index to select.
        FillCombo(level, {L"高", L"中", L"低"}, param.level);
        level->subscribeEvent(SOUI::EventCBSelChange::EventID,
                              SOUI::Subscriber(&CDocCompressPart::OnLevelSelChange, this));
    }
    if (SComboBoxEx* model = ComboOf(Find(options_.model))) {
        FillCombo(model, {L"快速压缩", L"自定义压缩"}, param.model);
        model->subscribeEvent(SOUI::EventCBSelChange::EventID,
                              SOUI::Subscriber(&CDocCompressPart::OnModelSelChange, this));
    }
    // The rows follow the stored mode at once, before any selection event.
    ShowModeRows(param.model);
}

bool CDocCompressPart::OnModelSelChange(SOUI::EventArgs* e) {
    if (!ValidateComboSelection(e)) return false;
    // Any selection other than 1 is taken as quick mode 0.
    int model = static_cast<SOUI::EventCBSelChange*>(e)->nCurSel == 1 ? 1 : 0;
    GetParam().model = model;
    ShowModeRows(model);
    return false;
}

bool CDocCompressPart::OnLevelSelChange(SOUI::EventArgs* e) {
    if (!ValidateComboSelection(e)) return false;
    // The selected index becomes the level directly; with three items it is 0, 1 or 2.
    GetParam().level = static_cast<SOUI::EventCBSelChange*>(e)->nCurSel;
    return false;
}
