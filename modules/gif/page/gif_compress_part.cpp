/*
 * The GIF page ties the shared mission page to a GIF controller and a pixel-ratio control, and
 * accepts only .gif files. Every change of the level combo or the ratio goes straight into the
 * controller's settings. SaveSettings, or the controller's destructor, writes those settings to
 * the file. The constructor builds the list with the GIF adapter, and the destructor shuts the
 * page down. OnFirstInit fills and subscribes the level combo and shows and subscribes the ratio
 * control.
 */
#include "modules/gif/page/gif_compress_part.h"

#include "modules/gif/gif_settings.h"
#include "modules/mission/page/page_services.h"
#include "services/global_setting.h"
#include "services/text.h"
#include "ui/combobox_ex.h"
#include "ui/help_tip.h"
#include "ui/share_custom.h"
#include "ui/tooltip.h"
#include "ui/window_helpers.h"

using pressa::mission::Tr;
using SOUI::SStringW;
using SOUI::SWindow;

// The ratio control finds its controls through the page, keeps to PixRatioRange and writes each
// accepted value into pixratio.
CGGifCompressPart::CGGifCompressPart(SDlgBaseWnd* hostWnd, SCtrlPart* partCtrl)
    : CMissionCompressPart(hostWnd, partCtrl, pressa::ui::ModuleId::Gif,
                           {L"win_gif_dropall", L"winGifRight", L"lv_gif_header", L"lv_gif"}),
      gifController_(&sink_, GetUIShareCustom()),
      pixRatio_([this](const wchar_t* name) { return Find(name); },
                {L"edit_wantpixel", L"btn_wantpixel_up", L"btn_wantpixel_down"}, CGGifOutParam::PixRatioRange(),
                [this](int value) { GetParam().pixratio = value; }) {
    // Build runs in the body, once the controller and the ratio control are built.
    Build(gifController_, CPCompressAdapter::Kind::Gif);
}

CGGifCompressPart::~CGGifCompressPart() { Shutdown(); }

pressa::ui::OutDirFields CGGifCompressPart::OutDir() { return {GetParam().outdir, GetParam().outputType}; }

void CGGifCompressPart::SaveSettings() { GetParam().Save(); }

bool CGGifCompressPart::IsAcceptedPath(const std::wstring& path, std::wstring& reason) {
    size_t slash = path.rfind(L'/');
    // The extension is taken after the last dot of the part after the last '/', in any case.
    // "a.GIF" passes, while "gif" without a dot and "x.gif.txt" fail as unsupported.
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind(L'.');
    std::wstring ext = dot == std::wstring::npos ? std::wstring() : ToLowerCopy(name.substr(dot + 1));
    if (ext != L"gif") {
        reason = CPCompressAdapter::kReasonUnsupported;
        return false;
    }
    // The length is counted in UTF-16 units, so a character outside the Basic Multilingual Plane
    // counts as two against kMaxPathLength.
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
    summary_.Clear();
}

void CGGifCompressPart::OnFirstInit() {
    CGGifOutParam& param = GetParam();
    SWindow* levelWnd = Find(L"cbx_compresslevel");
    if (levelWnd && levelWnd->IsClass(SComboBoxEx::GetClassName())) {
        auto* level = static_cast<SComboBoxEx*>(levelWnd);
        // Items go only into an empty combo, so a second call keeps the list. Each item's data is
        // its index 0 to 3, which matches compresslevel.
        if (level->GetCount() == 0 && level->GetListBox()) {
            const wchar_t* const items[] = {L"高", L"中", L"低", L"保持原色"};
            for (int i = 0; i < 4; ++i) level->GetListBox()->InsertString(-1, Tr(items[i]), -1, i);
        }
        // The selection is set before subscribing, so restoring the saved level does not run
        // OnCompressLevelChange.
        level->SetCurSel(param.compresslevel);
        level->subscribeEvent(SOUI::EventCBSelChange::EventID,
                              SOUI::Subscriber(&CGGifCompressPart::OnCompressLevelChange, this));
    }
    pixRatio_.Show(param.pixratio);
    pixRatio_.Subscribe();
    pressa::ui::SetHelpTip(hostWnd_, Find(L"btn_help_pixel"), tooltip_,
                           L"范围：1～100,宽高比数值越低,压缩的GIF文件越小");
}

bool CGGifCompressPart::OnCompressLevelChange(SOUI::EventArgs* e) {
    if (!ValidateComboSelection(e)) return false;
    // The selection index becomes the level. Index 3 keeps the source's colours, since
    // GifColourCount then gives 0 and no colour option is passed.
    GetParam().compresslevel = static_cast<SOUI::EventCBSelChange*>(e)->nCurSel;
    return true;
}
