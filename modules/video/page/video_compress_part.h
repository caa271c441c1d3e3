#pragma once
// CVVideoCompressPart, the page of module 2: lists videos, lets the user choose the output
// container, the compression mode and the bit-rate percentage that new rows take, gives each
// row its own settings through the row's settings button, and compresses each file as a video
// mission. The page manager builds it once with the main window and the part control
// "part_video" (layout "layout:part_video_compress").
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "modules/mission/page/mission_compress_part.h"
#include "modules/video/video_controller.h"

namespace SOUI {
class SSliderBar;
}

class CVVideoCompressPart : public CMissionCompressPart {
public:
    // The slider shows the percentage less 10 (0 to 90); its tip moves over 226 pixels.
    static constexpr int kSliderMax = 90;
    static constexpr int kSliderTipTravel = 226;

    CVVideoCompressPart(SDlgBaseWnd* hostWnd, SCtrlPart* partCtrl);
    ~CVVideoCompressPart() override;

    CVVideoCompressController& GetController() { return videoController_; }
    CVVideoOutParam& GetParam() { return videoController_.GetParam(); }

    // The target bit rate (bit/s) of a share of a source's video rate (kbit/s).
    static int64_t TargetBitRate(int32_t percent, int64_t videoKbps);
    // The audio rate (bit/s) of a size estimate: the source's, at most 128 kbit/s.
    static int32_t EstimateAudioBitRate(double audioKbps);

    // The per-video settings dialog for a row; true when the user asked to start it.
    bool OpenRowSettings(CPInfoItem* item);

protected:
    pressa::ui::OutDirFields OutDir() override;
    void SaveSettings() override;
    bool AcceptsPath(const std::wstring& path, std::wstring& reason) override;
    void PrepareRow(CPInfoItem* item) override;
    std::vector<pressa::services::FileTypeFilter> FileTypes() override;
    void OnFirstInit() override;
    void OnEveryInit() override;
    void RefreshPageControls() override;
    std::map<std::wstring, std::wstring> UsageValues(CPInfoItem* item) override;

    bool OnSliderPos(SOUI::EventArgs* e);
    bool OnSliderState(SOUI::EventArgs* e);
    void OnSliderRelease();
    bool OnModeRadio(SOUI::EventArgs* e);
    bool OnFormatRadio(SOUI::EventArgs* e);
    void UpdateSliderTip();

private:
    CVVideoCompressController videoController_;
    SOUI::SSliderBar* slider_ = nullptr;
};
