/*
 * Declares SGifPlayer, a window that plays an SSkinAni frame by frame. ani_ holds the animation
 * and frameIndex_ the frame shown. playing_ says whether the frame timer runs, and autoStart_ (the
 * "autostart" attribute) says whether creating or showing the window starts play.
 */
#pragma once
#include <string>

#include "platform/kit/window.h"

namespace SOUI {

// Plays an animated skin ("gifplayer", skin = a "gif" skin).
class SGifPlayer : public SWindow {
    SOUI_CLASS_NAME(SGifPlayer, SWindow, L"gifplayer")
public:
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    bool PlayGifFile(const std::string& utf8Path);
    void Start();
    void Stop();
    bool IsPlaying() const { return playing_; }
    int GetCurrentFrame() const;
    CSize GetDesiredSize(int nParentWid, int nParentHei) override;

protected:
    void OnPaint(IRenderTarget* rt) override;
    void OnTimer(char id) override;
    void OnShowWindow(BOOL bShow, UINT nStatus) override;
    int OnCreate(void*) override;
    void OnDestroy() override;
    SAutoRefPtr<SSkinAni> ani_;
    bool playing_ = false;
    bool autoStart_ = true;
    int frameIndex_ = 0;
};

}  // namespace SOUI
