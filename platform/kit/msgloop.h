#pragma once
// A kit message loop: the interface thread's loop plus the message filters that see input
// messages before their window does (tooltips relay mouse moves this way).
#include <vector>

#include "platform/kit/types.h"

struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
    POINT pt;
};

namespace SOUI {

struct IMessageFilter {
    virtual ~IMessageFilter() = default;
    // Answers TRUE to swallow the message.
    virtual BOOL PreTranslateMessage(MSG* pMsg) = 0;
};

class SMessageLoop {
public:
    // The application's loop (its end shuts the message core down) or a modal one.
    explicit SMessageLoop(bool modal = false);
    ~SMessageLoop();
    SMessageLoop(const SMessageLoop&) = delete;
    SMessageLoop& operator=(const SMessageLoop&) = delete;

    void AddMessageFilter(IMessageFilter* f);
    bool RemoveMessageFilter(IMessageFilter* f);
    // Asks the filters, newest first.
    BOOL PreTranslateMessage(MSG* pMsg);

    int Run();
    void Quit(int code = 0);
    bool IsRunning() const;

private:
    struct Impl;
    Impl* impl_;
    std::vector<IMessageFilter*> filters_;
};

// The loop whose filters see the input messages of the interface thread right now: the
// innermost running kit loop, else the application's.
SMessageLoop* GetCurrentMsgLoop();

}  // namespace SOUI
