#pragma once
// The command lines the running instance keeps for later, shared by the listening thread and
// the interface thread: every one handed over (or the one the program was started with) waits
// in a queue and runs once, in the order they came. A command's selection list stays on disk
// until the command has run.
#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pressa::app {

class PendingCommand {
public:
    using Args = std::vector<std::wstring>;

    // A command line from the channel. Only a keyword with its list (two or more arguments)
    // is a command; anything shorter has nothing to run and is not kept.
    void StoreForwarded(Args args);
    // The strings of a copy-data message: two or more are queued, fewer add nothing.
    void StoreCopyData(Args strings);
    // The command line of a start of the main window: two or more arguments are queued.
    void StoreStartArguments(Args args);

    // The oldest command, taken out of the queue; none when the queue is empty.
    std::optional<Args> Take();
    // The commands still waiting, oldest first.
    std::vector<Args> Queued() const;
    bool HasQueued() const;

    // Start-up is over: forwarded commands run as they come.
    void MarkStarted() { started_.store(true, std::memory_order_release); }
    bool IsStarted() const { return started_.load(std::memory_order_acquire); }

    // The interface thread's mark that it is running commands: a run asked for from inside
    // one (a nested loop of a dialog) leaves the queue to the run already going. True when
    // this call set the mark.
    bool BeginRun();
    void EndRun() { running_ = false; }

private:
    void Queue(Args args);

    mutable std::mutex lock_;
    std::deque<Args> queue_;
    std::atomic<bool> started_{false};
    bool running_ = false;  // interface thread only
};

}  // namespace pressa::app
