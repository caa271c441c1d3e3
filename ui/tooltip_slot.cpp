/*
 * Keeps at most one SMgrTooltip per slot: Install creates it and hooks it into host and loop,
 * Remove unhooks and deletes it.
 */
#include "ui/tooltip_slot.h"

#include "ui/tooltip.h"

namespace pressa::ui {

void TooltipSlot::Install(SOUI::SHostWnd* host, SOUI::SMessageLoop* loop) {
    if (mgr_) return;
    mgr_ = new SMgrTooltip;
    host->SetToolTip(mgr_);
    loop_ = loop;
    if (loop_) loop_->AddMessageFilter(mgr_);
}

void TooltipSlot::Remove(SOUI::SHostWnd* host) {
    if (!mgr_) return;
    if (loop_) loop_->RemoveMessageFilter(mgr_);
    // Left alone if the host has since taken another tooltip.
    if (host->GetToolTip() == mgr_) host->SetToolTip(nullptr);
    delete mgr_;
    mgr_ = nullptr;
    loop_ = nullptr;
}

}  // namespace pressa::ui
