/*
 * SGifPlayer shows an animated skin one frame at a time, driven by a window timer with id 1. The
 * animation comes from the "skin" attribute or from PlayGifFile, and both reset the frame counter
 * to zero. Start arms the timer with the delay of the current frame. Each OnTimer tick advances
 * the counter, repaints, arms the timer again with the next frame's delay and fires EventGifFrame.
 * Showing the window restarts play when autostart is on; hiding or destroying it stops play.
 */
#include "platform/kit/gif_player.h"

namespace SOUI {

// Attribute names match without regard to case. A skin that is not an SSkinAni leaves ani_ null,
// so no frames are drawn and Start arms no timer.
HRESULT SGifPlayer::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    SStringW name = nameIn.Lowered();
    if (name == L"skin") {
        attrs_[name] = value;
        ISkinObj* s = GETSKIN(value);
        ani_ = s && s->IsClass(SSkinAni::GetClassName()) ? static_cast<SSkinAni*>(s) : nullptr;
        frameIndex_ = 0;  // the frame counter lives in the player, not in the shared skin
        // While the layout is still loading, play is left to OnCreate, which starts it when
        // autostart is on.
        if (!bLoading) {
            RequestRelayout();
            Start();
        }
        return S_OK;
    }
    if (name == L"autostart") {
        autoStart_ = ParseBool(value);
        return S_OK;
    }
    return SWindow::SetAttribute(nameIn, value, bLoading);
}

bool SGifPlayer::PlayGifFile(const std::string& utf8Path) {
    auto* gif = new SSkinGif;
    // When the load fails, the new object is released and the animation already playing stays in
    // place.
    if (!gif->LoadFromFile(utf8Path)) {
        gif->Release();
        return false;
    }
    ani_.Attach(gif);
    frameIndex_ = 0;
    RequestRelayout();
    Start();
    return true;
}

int SGifPlayer::OnCreate(void*) {
    if (autoStart_ && ani_) Start();
    return 0;
}

void SGifPlayer::OnDestroy() {
    Stop();
    SWindow::OnDestroy();
}

void SGifPlayer::Start() {
    // With fewer than two frames there is nothing to animate. One repaint shows the single frame,
    // and the timer stays off.
    if (!ani_ || ani_->GetFrameCount() < 2) {
        playing_ = false;
        Invalidate();
        return;
    }
    // playing_ records whether SetTimer succeeded. Stop relies on it to decide whether there is a
    // timer to kill.
    playing_ = SetTimer(1, static_cast<UINT>(ani_->GetFrameDelay(frameIndex_)));
}

void SGifPlayer::Stop() {
    if (playing_) KillTimer(1);
    playing_ = false;
}

int SGifPlayer::GetCurrentFrame() const { return frameIndex_; }

void SGifPlayer::OnTimer(char id) {
    // Timers other than id 1 are passed on unhandled.
    if (id != 1 || !ani_ || ani_->GetFrameCount() == 0) {
        SetMsgHandled(FALSE);
        return;
    }
    // The counter wraps: with 5 frames, index 4 goes to 0. The timer is armed again with the new
    // frame's delay, so frames can last for different times.
    frameIndex_ = (frameIndex_ + 1) % ani_->GetFrameCount();
    Invalidate();
    SetTimer(1, static_cast<UINT>(ani_->GetFrameDelay(frameIndex_)));
    EventGifFrame evt(this);
    evt.iFrame = frameIndex_;
    evt.bubbleUp = false;
    FireEvent(evt);
}

void SGifPlayer::OnShowWindow(BOOL bShow, UINT nStatus) {
    SWindow::OnShowWindow(bShow, nStatus);
    if (bShow && autoStart_) Start();
    else if (!bShow) Stop();
}

CSize SGifPlayer::GetDesiredSize(int nParentWid, int nParentHei) {
    if (!ani_) return SWindow::GetDesiredSize(nParentWid, nParentHei);
    CSize s = ani_->GetSkinSize();
    // scale_ is a percentage: a 40×30 skin at scale 150 asks for 60×45.
    return CSize(s.cx * scale_ / 100, s.cy * scale_ / 100);
}

void SGifPlayer::OnPaint(IRenderTarget* rt) {
    PaintBackground(rt, GetClientRect());
    if (ani_) ani_->Draw(rt, GetChildrenLayoutRect(), static_cast<DWORD>(frameIndex_));
}

}  // namespace SOUI
