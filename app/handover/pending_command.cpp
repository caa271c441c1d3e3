/*
 * Keeps a mutex-guarded queue of command lines: the three Store calls all go through Queue, which
 * drops anything shorter than two arguments, and Take, Queued and HasQueued read it under the same
 * lock.
 */
#include "app/handover/pending_command.h"

namespace pressa::app {

void PendingCommand::Queue(Args args) {
    if (args.size() < 2) return;
    std::lock_guard guard(lock_);
    queue_.push_back(std::move(args));
}

void PendingCommand::StoreForwarded(Args args) { Queue(std::move(args)); }

void PendingCommand::StoreCopyData(Args strings) { Queue(std::move(strings)); }

void PendingCommand::StoreStartArguments(Args args) { Queue(std::move(args)); }

std::optional<PendingCommand::Args> PendingCommand::Take() {
    std::lock_guard guard(lock_);
    if (queue_.empty()) return std::nullopt;
    Args args = std::move(queue_.front());
    queue_.pop_front();
    return args;
}

std::vector<PendingCommand::Args> PendingCommand::Queued() const {
    std::lock_guard guard(lock_);
    return {queue_.begin(), queue_.end()};
}

bool PendingCommand::HasQueued() const {
    std::lock_guard guard(lock_);
    return !queue_.empty();
}

// Not locked: running_ lives on the interface thread only, so a nested call sees the outer run's
// mark and returns false.
bool PendingCommand::BeginRun() {
    if (running_) return false;
    running_ = true;
    return true;
}

}  // namespace pressa::app
