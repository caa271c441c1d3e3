/*
 * Builds the video page on the shared mission page: the constructor loads the settings and gives
 * the adapter an opener for each row's settings dialog. The page's controls write into the
 * settings, and the mode and percentage controls also rewrite every listed row that is idle or
 * finished; rows added later take the settings in PrepareRow. The slider shows the percentage less
 * 10. Dragging only moves its tip, and only its release commits the value. Record fields are read
 * and written under the item's own lock.
 */
#include "modules/video/page/video_compress_part.h"

#include <algorithm>

#include "modules/mission/page/page_services.h"
#include "modules/video/page/dlg_video_compress_setting.h"
#include "platform/kit/controls.h"
#include "services/paths.h"
#include "services/text.h"
#include "ui/help_tip.h"
#include "ui/share_custom.h"
#include "ui/tooltip.h"
#include "ui/window_helpers.h"

using SOUI::SWindow;
using RunState = CPInfoItem::RunState;

namespace {

// Page-wide changes skip a row in any other run state, so it keeps the values it already has.
bool IsIdleRow(const CPInfoItem* item) {
    RunState run = item->runState.load();
    return run == RunState::Idle || run == RunState::Finished;
}

}  // namespace

CVVideoCompressPart::CVVideoCompressPart(SDlgBaseWnd* hostWnd, SCtrlPart* partCtrl)
    : CMissionCompressPart(hostWnd, partCtrl, pressa::ui::ModuleId::Video,
                           {L"winVideoDropall", L"winVideoRight", L"lv_video_header", L"lv_video"}),
      videoController_(&sink_, GetUIShareCustom()) {
    // The settings live in the controller, and their constructor does not read the file
    // (kFirstRead is ByLoad), so they are loaded here once the controller exists.
    GetParam().Load();
    Build(videoController_, CPCompressAdapter::Kind::Video);
    if (adapter_) adapter_->SetSettingOpener([this](CPInfoItem* item) { return OpenRowSettings(item); });
}

CVVideoCompressPart::~CVVideoCompressPart() { Shutdown(); }

// Divides before scaling, so the result is in whole kbit/s: 60 % of 2500 kbit/s is 60 × 2500 / 100
// = 1500, times 1000 = 1 500 000 bit/s; 33 % of 1001 truncates to 330 000. A source rate of 0
// gives 0.
int64_t CVVideoCompressPart::TargetBitRate(int32_t percent, int64_t videoKbps) {
    return int64_t{percent} * videoKbps / 100 * 1000;
}

// Above 128 kbit/s the rate is 128 000; otherwise the kbit/s value is scaled and truncated, so
// 96.5 gives 96 500.
int32_t CVVideoCompressPart::EstimateAudioBitRate(double audioKbps) {
    return audioKbps > 128 ? 128000 : static_cast<int32_t>(audioKbps * 1000);
}

// The mode and target are copied under the lock, and the lock is released before the modal dialog,
// so the record is not held while the user decides. The result is true only when the dialog ends
// with kResultCompress.
bool CVVideoCompressPart::OpenRowSettings(CPInfoItem* item) {
    int32_t mode;
    int64_t target;
    {
        std::lock_guard<std::mutex> guard(item->lock);
        mode = item->videoMode;
        target = item->targetVideoBitRate;
    }
    SDlgVideoCompressSetting dialog(item, mode, target, SDlgVideoCompressSetting::SuggestedBitRate(*item));
    return dialog.DoModal(CDlgModalStack::GetInstance().GetTopWindow()) == SDlgVideoCompressSetting::kResultCompress;
}

pressa::ui::OutDirFields CVVideoCompressPart::OutDir() { return {GetParam().outdir, GetParam().outputType}; }

void CVVideoCompressPart::SaveSettings() { GetParam().Save(); }

bool CVVideoCompressPart::AcceptsPath(const std::wstring& path, std::wstring& reason) {
    if (IsVideoInputFile(path)) return true;
    reason = CPCompressAdapter::kReasonUnsupported;
    return false;
}

// A new row takes the page's mode and percentage, the capped audio estimate and a target derived
// from its own video rate.
void CVVideoCompressPart::PrepareRow(CPInfoItem* item) {
    const CVVideoOutParam& param = GetParam();
    std::lock_guard<std::mutex> guard(item->lock);
    item->videoMode = param.compresslevel;
    item->percent = param.compresspercent;
    item->audioBitRate = EstimateAudioBitRate(item->audioKbps);
    item->targetVideoBitRate = TargetBitRate(param.compresspercent, item->videoKbps);
}

std::vector<pressa::services::FileTypeFilter> CVVideoCompressPart::FileTypes() {
    const pressa::services::FileTypeFilter* entries = nullptr;
    int count = GetVideoOpenFilter(&entries, nullptr);
    return std::vector<pressa::services::FileTypeFilter>(entries, entries + count);
}

std::map<std::wstring, std::wstring> CVVideoCompressPart::UsageValues(CPInfoItem* item) {
    std::wstring output, source;
    {
        std::lock_guard<std::mutex> guard(item->lock);
        output = item->outputPath;
        source = item->path;
    }
    return {{L"function_module", L"video"},
            {L"export_format", GetExtensionOf(output)},
            {L"material_phonology", GetExtensionOf(source)}};
}

// Looked up on every init; slider_ stays null when the control is missing or is not a slider bar,
// and the slider functions then return at once.
void CVVideoCompressPart::OnEveryInit() {
    SWindow* slider = Find(L"video_slider");
    slider_ =
        slider && slider->IsClass(SOUI::SSliderBar::GetClassName()) ? static_cast<SOUI::SSliderBar*>(slider) : nullptr;
}

void CVVideoCompressPart::OnFirstInit() {
    if (slider_) {
        slider_->subscribeEvent(SOUI::EventSliderPos::EventID,
                                SOUI::Subscriber(&CVVideoCompressPart::OnSliderPos, this));
        slider_->subscribeEvent(SOUI::EventSwndStateChanged::EventID,
                                SOUI::Subscriber(&CVVideoCompressPart::OnSliderState, this));
    }
    for (const wchar_t* name : {L"rdoVideoQuick", L"rdoVideoBlance", L"rdoVideoQuality"})
        if (SWindow* radio = Find(name))
            radio->subscribeEvent(SOUI::EVT_CMD, SOUI::Subscriber(&CVVideoCompressPart::OnModeRadio, this));
    for (const wchar_t* name : {L"rdoSourceFormat", L"rdoMP4"})
        if (SWindow* radio = Find(name))
            radio->subscribeEvent(SOUI::EVT_CMD, SOUI::Subscriber(&CVVideoCompressPart::OnFormatRadio, this));
    pressa::ui::SetHelpTip(hostWnd_, Find(L"btn_title_help_pixel"), tooltip_,
                           L"部分格式暂不支持源格式导出，将默认导出为MP4格式");
    // A compresslevel of 0 checks the quick radio, 2 the quality radio, and any other value the
    // balanced one. An OutputFormat of 0 checks MP4, and any other value the source-format radio.
    const CVVideoOutParam& param = GetParam();
    const wchar_t* mode = param.compresslevel == 0   ? L"rdoVideoQuick"
                          : param.compresslevel == 2 ? L"rdoVideoQuality"
                                                     : L"rdoVideoBlance";
    if (SWindow* radio = Find(mode)) radio->SetCheck(TRUE);
    if (SWindow* radio = Find(param.OutputFormat != 0 ? L"rdoSourceFormat" : L"rdoMP4")) radio->SetCheck(TRUE);
    RefreshListState();
}

// With no rows, the slider gets the disabled skin, sits at 0 and hides its tip image. With rows,
// it shows compresspercent less 10, so 60 sets 50.
void CVVideoCompressPart::RefreshPageControls() {
    if (!slider_) return;
    bool rows = adapter_ && adapter_->getCount() > 0;
    SWindow* tipImage = Find(L"video_slider_tooltip_img");
    slider_->SetAttribute(L"bkgndSkin", rows ? L"img_compressset" : L"img_CompressSet_disable");
    slider_->SetValue(rows ? GetParam().compresspercent - 10 : 0);
    if (tipImage) tipImage->SetVisible(rows ? TRUE : FALSE, TRUE);
    UpdateSliderTip();
}

// The tip's x offset scales the value onto 226 pixels: 50 gives 50 × 226 / 90 = 125 in integer
// arithmetic, and the text shows 50 + 10 = 60 %.
void CVVideoCompressPart::UpdateSliderTip() {
    if (!slider_) return;
    int p = slider_->GetValue();
    if (SWindow* image = Find(L"video_slider_tooltip_img"))
        image->SetAttribute(L"pos", FormatWString(L"%d,0", std::max(0, p * kSliderTipTravel / kSliderMax)).c_str());
    if (SWindow* text = Find(L"video_slider_tooltip_text")) text->SetWindowText(FormatWString(L"%d%%", p + 10));
}

bool CVVideoCompressPart::OnSliderPos(SOUI::EventArgs*) {
    UpdateSliderTip();
    return true;
}

bool CVVideoCompressPart::OnSliderState(SOUI::EventArgs* e) {
    auto* change = static_cast<SOUI::EventSwndStateChanged*>(e);
    // The push-down state leaves the slider when the left button is released over it.
    if ((change->dwOldState & SOUI::WndState_PushDown) && !(change->dwNewState & SOUI::WndState_PushDown))
        OnSliderRelease();
    return false;
}

// Stores value + 10 in the settings, which SaveSettings or the controller's destructor writes out.
// It then rewrites the percent and target of each idle or finished row, locking one record at a
// time, and tells the list to redraw.
void CVVideoCompressPart::OnSliderRelease() {
    if (!slider_) return;
    CVVideoOutParam& param = GetParam();
    param.compresspercent = slider_->GetValue() + 10;
    if (!adapter_) return;
    for (CPInfoItem* item : adapter_->GetItems()) {
        if (!IsIdleRow(item)) continue;
        std::lock_guard<std::mutex> guard(item->lock);
        item->percent = param.compresspercent;
        item->targetVideoBitRate = TargetBitRate(param.compresspercent, item->videoKbps);
    }
    adapter_->notifyDataSetChanged();
}

// Maps the sender's name as OnFirstInit does: quick 0, quality 2, anything else 1.
bool CVVideoCompressPart::OnModeRadio(SOUI::EventArgs* e) {
    const SOUI::SStringW& name = e->nameFrom;
    int32_t mode = name == L"rdoVideoQuick" ? 0 : name == L"rdoVideoQuality" ? 2 : 1;
    GetParam().compresslevel = mode;
    if (!adapter_) return true;
    for (CPInfoItem* item : adapter_->GetItems()) {
        if (!IsIdleRow(item)) continue;
        std::lock_guard<std::mutex> guard(item->lock);
        item->videoMode = mode;
    }
    return true;
}

// Only the settings change. A mission copies OutputFormat when it is created, so missions already
// made keep their format.
bool CVVideoCompressPart::OnFormatRadio(SOUI::EventArgs* e) {
    if (e->nameFrom == L"rdoSourceFormat") GetParam().OutputFormat = pressa::video::kVideoOutputSourceFormat;
    else if (e->nameFrom == L"rdoMP4") GetParam().OutputFormat = pressa::video::kVideoOutputMp4;
    return true;
}
