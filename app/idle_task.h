#pragma once
// Work that waits until the interface thread has nothing more urgent to do: it runs after
// pending messages, input and drawing (GLib's idle priority, below GTK's redraw). Dropping
// the task, or scheduling another, cancels what has not run yet.
#include <functional>

namespace pressa::app {

class IdleTask {
public:
    IdleTask() = default;
    ~IdleTask();
    IdleTask(const IdleTask&) = delete;
    IdleTask& operator=(const IdleTask&) = delete;

    void Schedule(std::function<void()> work);
    void Cancel();
    bool IsPending() const { return source_ != 0; }

private:
    static int Run(void* self);

    std::function<void()> work_;
    unsigned source_ = 0;
};

}  // namespace pressa::app
