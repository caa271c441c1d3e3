#pragma once
// SDlgVideoCompressSetting: the per-video settings behind a video row's settings button. For
// one listed video the user picks the mode and the target bit rate, as a share of the source's
// rate (slider) or in kbit/s (edit), may take the suggested rate, and sees the estimated
// output size. "立即压缩" writes the choices into the record; the opener then starts the file.
// Closing leaves the record unchanged.
//
// A source whose bit rate is unknown (0) has no share to take and nothing to cap a typed rate
// at: its slider is disabled, no rate is suggested, and the kbit/s edit takes any rate.
#include <cstdint>

#include "modules/mission/info_item.h"
#include "ui/dlg_base.h"

namespace SOUI {
class SSliderBar;
class SEdit;
}  // namespace SOUI

class SDlgVideoCompressSetting : public SDlgBase {
public:
    static constexpr int kResultCompress = 1;
    static constexpr int kResultClose = 8;
    // The layout's size at 100 %.
    static constexpr int kDesignWidth = 518;
    static constexpr int kDesignHeight = 392;
    // The slider shows the percentage less 10; its tip moves over 290 pixels.
    static constexpr int kSliderMax = 90;
    static constexpr int kSliderTipTravel = 290;

    // The opener's values: the record's mode and target bit rate, and the suggestion (bit/s).
    SDlgVideoCompressSetting(CPInfoItem* item, int32_t mode, int64_t chosenBitRate, int64_t suggestedBitRate);
    ~SDlgVideoCompressSetting() override;

    // width × height as bit/s, or 70 % of the source's rate (whole kbit/s) when that is lower;
    // 0 when the source's rate is unknown.
    static int64_t SuggestedBitRate(const CPInfoItem& item);
    // (video + audio rate) × duration / 8 as the file-size text; "-- B" when it is not above 0.
    static SOUI::SStringW EstimatedSizeText(int64_t videoBitRate, int32_t audioBitRate, double duration);

    int64_t GetChosenBitRate() const { return chosen_; }
    int32_t GetMode() const { return mode_; }

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;
    BOOL _HandleEvent(SOUI::EventArgs* pEvt) override;

protected:
    void OnInitDialog();
    void FitToContent();
    void OnSliderPos(int pos);
    void OnBitrateNotify(DWORD code);
    void OnApply();
    void OnCompress();
    void ShowEstimatedSize();
    void UpdateTooltip();
    // Writes the edit's text without its change notification.
    void SetBitrateTextQuietly(int64_t kbps);

private:
    bool initialised_ = false;
    CPInfoItem* item_;
    int64_t sourceKbps_;
    int32_t audioBitRate_;
    double duration_;
    SOUI::SSliderBar* slider_ = nullptr;
    SOUI::SEdit* edit_ = nullptr;
    int64_t suggested_;
    int64_t chosen_;
    int32_t mode_;
};
