#pragma once
// Where a page's mission manager and controller deliver their messages: the main window,
// until the page goes away. A disconnected sink delivers nothing, so that a worker that
// finishes while the page is being destroyed never waits on a window that no longer listens.
#include <atomic>

#include "modules/mission/message_sink.h"

namespace pressa::mission {

class CPageMessageSink : public IMissionMessageSink {
public:
    explicit CPageMessageSink(HWND window) : window_(window) {}

    void Disconnect() { window_.store(nullptr); }
    HWND GetWindow() const { return window_.load(); }

    LRESULT SendMissionMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    bool PostMissionMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    std::atomic<HWND> window_;
};

}  // namespace pressa::mission
