#pragma once
// Where a mission manager and a controller deliver their window messages. The program
// delivers to the main window through the kit; tests serve them on their own thread.
#include "platform/kit/message.h"

namespace pressa::mission {

class IMissionMessageSink {
public:
    virtual ~IMissionMessageSink() = default;
    // Blocks until the interface thread has handled the message; 0 when it could not be
    // delivered.
    virtual LRESULT SendMissionMessage(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    // Queues the message and returns at once; false when it could not be queued.
    virtual bool PostMissionMessage(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
};

// Delivers to one window through the kit's SendMessage and PostMessage.
class CWindowMessageSink : public IMissionMessageSink {
public:
    explicit CWindowMessageSink(HWND window = nullptr) : window_(window) {}

    // Set on the interface thread before any mission is queued.
    void SetWindow(HWND window) { window_ = window; }
    HWND GetWindow() const { return window_; }

    LRESULT SendMissionMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    bool PostMissionMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    HWND window_;
};

}  // namespace pressa::mission
