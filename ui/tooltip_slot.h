#pragma once
// Where a host window keeps the program's tooltip manager, which it installs in place of the
// kit's tooltip while its native window exists.
#include "platform/kit/host.h"

class SMgrTooltip;

namespace pressa::ui {

class TooltipSlot {
public:
    void Install(SOUI::SHostWnd* host, SOUI::SMessageLoop* loop);
    void Remove(SOUI::SHostWnd* host);
    SMgrTooltip* Get() const { return mgr_; }

private:
    SMgrTooltip* mgr_ = nullptr;
    SOUI::SMessageLoop* loop_ = nullptr;
};

}  // namespace pressa::ui
