#include "modules/gif/page/gif_compress_part.h"

#include <algorithm>

#include "modules/gif/gif_settings.h"
#include "modules/mission/page/page_services.h"
#include "platform/kit/edit.h"
#include "services/global_setting.h"
#include "services/text.h"
#include "ui/combobox_ex.h"
#include "ui/share_custom.h"
#include "ui/tooltip.h"
#include "ui/window_helpers.h"

using pressa::services::LeadingInt;

using pressa::mission::Tr;
using SOUI::SStringW;
using SOUI::SWindow;

namespace {

SOUI::SEdit* PixEdit(ICompressPart& page) {
    SWindow* w = page.FindChildByName(L"edit_wantpixel");
    return w && w->IsClass(SOUI::SEdit::GetClassName()) ? static_cast<SOUI::SEdit*>(w) : nullptr;
}

}  // namespace

CGGifCompressPart::CGGifCompressPart(SDlgBaseWnd* hostWnd, SCtrlPart* partCtrl)
    : CMissionCompressPart(hostWnd, partCtrl, pressa::ui::ModuleId::Gif,
                           {L"win_gif_dropall", L"winGifRight", L"lv_gif_header", L"lv_gif"}),
      m_gifController(&m_sink, GetUIShareCustom()) {
    Build(m_gifController, CPCompressAdapter::Kind::Gif);
}

CGGifCompressPart::~CGGifCompressPart() { Shutdown(); }

pressa::mission::OutDirSettings CGGifCompressPart::OutDir() { return {GetParam().outdir, GetParam().outputType}; }

void CGGifCompressPart::SaveSettings() { GetParam().Save(); }

bool CGGifCompressPart::IsAcceptedPath(const std::wstring& path, std::wstring& reason) {
    size_t slash = path.rfind(L'/');
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind(L'.');
    std::wstring ext = dot == std::wstring::npos ? std::wstring() : ToLowerCopy(name.substr(dot + 1));
    if (ext != L"gif") {
        reason = CPCompressAdapter::kReasonUnsupported;
        return false;
    }
    if (pressa::services::WStringToUtf16(path).size() > kMaxPathLength) {
        reason = L"文件名过长";
        return false;
    }
    return true;
}

bool CGGifCompressPart::AcceptsPath(const std::wstring& path, std::wstring& reason) {
    return IsAcceptedPath(path, reason);
}

std::vector<pressa::services::FileTypeFilter> CGGifCompressPart::FileTypes() { return {{L"GIF(*.gif)", L"*.gif"}}; }

std::map<std::wstring, std::wstring> CGGifCompressPart::UsageValues(CPInfoItem*) {
    return {{L"function_module", L"GIF"}, {L"export_format", L"gif"}, {L"material_phonology", L"gif"}};
}

void CGGifCompressPart::OnEveryInit() {
    // The counts of the next result start from here (the page cannot be left, and so not
    // come back to, while its missions run).
    m_summary.Clear();
}

void CGGifCompressPart::OnFirstInit() {
    CGGifOutParam& param = GetParam();
    SWindow* levelWnd = Find(L"cbx_compresslevel");
    if (levelWnd && levelWnd->IsClass(SComboBoxEx::GetClassName())) {
        auto* level = static_cast<SComboBoxEx*>(levelWnd);
        if (level->GetCount() == 0 && level->GetListBox()) {
            const wchar_t* const items[] = {L"高", L"中", L"低", L"保持原色"};
            for (int i = 0; i < 4; ++i) level->GetListBox()->InsertString(-1, Tr(items[i]), -1, i);
        }
        level->SetCurSel(param.compresslevel);
        level->subscribeEvent(SOUI::EventCBSelChange::EventID,
                              SOUI::Subscriber(&CGGifCompressPart::OnCompressLevelChange, this));
    }
    if (SOUI::SEdit* edit = PixEdit(*this)) {
        edit->SetWindowText(FormatWString(L"%d", param.pixratio));
        EnableArrows(LeadingInt(edit->GetWindowText().c_str()), 0);
        edit->subscribeEvent(SOUI::EventRENotify::EventID,
                             SOUI::Subscriber(&CGGifCompressPart::OnPixRatioChange, this));
    }
    if (SWindow* up = Find(L"btn_wantpixel_up"))
        up->subscribeEvent(SOUI::EVT_CMD, SOUI::Subscriber(&CGGifCompressPart::OnPixRatioUp, this));
    if (SWindow* down = Find(L"btn_wantpixel_down"))
        down->subscribeEvent(SOUI::EVT_CMD, SOUI::Subscriber(&CGGifCompressPart::OnPixRatioDown, this));
    if (SWindow* help = Find(L"btn_help_pixel")) {
        if (m_tooltip && hostWnd_ && hostWnd_->GetTooltipMgr())
            hostWnd_->GetTooltipMgr()->SetWindowToolTip(help, m_tooltip);
        help->SetToolTipText(Tr(L"范围：1～100,宽高比数值越低,压缩的GIF文件越小"));
    }
}

bool CGGifCompressPart::OnCompressLevelChange(SOUI::EventArgs* e) {
    if (!ValidateComboSelection(e)) return false;
    GetParam().compresslevel = static_cast<SOUI::EventCBSelChange*>(e)->nCurSel;
    return true;
}

void CGGifCompressPart::EnableArrows(int value, int downFloor) {
    if (SWindow* up = Find(L"btn_wantpixel_up"))
        up->EnableWindow(value < CGGifOutParam::PixRatioRange().max ? TRUE : FALSE, TRUE);
    if (SWindow* down = Find(L"btn_wantpixel_down")) down->EnableWindow(value > downFloor ? TRUE : FALSE, TRUE);
}

bool CGGifCompressPart::OnPixRatioChange(SOUI::EventArgs* e) {
    auto* notify = static_cast<SOUI::EventRENotify*>(e);
    if (notify->iNotify != SOUI::EN_CHANGE) return false;
    SOUI::SEdit* edit = PixEdit(*this);
    if (!edit) return false;
    int typed = LeadingInt(edit->GetWindowText().c_str());
    EnableArrows(typed, CGGifOutParam::PixRatioRange().min);
    int value = std::clamp(typed, CGGifOutParam::PixRatioRange().min, CGGifOutParam::PixRatioRange().max);
    if (value != typed) {
        edit->SetWindowText(FormatWString(L"%d", value));
        int end = edit->GetWindowTextLength();
        edit->SetSel(end, end);
    }
    GetParam().pixratio = value;
    return true;
}

void CGGifCompressPart::StepPixRatio(int step) {
    SOUI::SEdit* edit = PixEdit(*this);
    if (!edit) return;
    // The edit's change notification clamps and stores the value.
    edit->SetWindowText(FormatWString(L"%d", LeadingInt(edit->GetWindowText().c_str()) + step));
}

bool CGGifCompressPart::OnPixRatioUp(SOUI::EventArgs*) {
    StepPixRatio(1);
    return true;
}

bool CGGifCompressPart::OnPixRatioDown(SOUI::EventArgs*) {
    StepPixRatio(-1);
    return true;
}
