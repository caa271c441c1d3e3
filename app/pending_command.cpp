/*
 * Every member function takes lock_ around args_, so stores from the listening thread and reads
 * from the interface thread never interleave. The three store functions differ in what they do
 * with fewer than two strings.
 */
#include "app/pending_command.h"

#include "app/selection_list_file.h"

namespace pressa::app {

void PendingCommand::StoreForwarded(std::vector<std::wstring> args) {
    std::lock_guard guard(lock_);
    // args_[1] is the list name of the command being replaced, which will now never run.
    if (args_.size() >= 2) DeleteSelectionList(args_[1]);
    args_ = std::move(args);
}

void PendingCommand::StoreCopyData(std::vector<std::wstring> strings) {
    std::lock_guard guard(lock_);
    if (strings.size() >= 2) args_ = std::move(strings);
    else args_.clear();
}

void PendingCommand::StoreStartArguments(std::vector<std::wstring> args) {
    if (args.size() < 2) return;
    std::lock_guard guard(lock_);
    args_ = std::move(args);
}

std::vector<std::wstring> PendingCommand::Arguments() const {
    std::lock_guard guard(lock_);
    return args_;
}

std::optional<PendingCommand::KeywordAndList> PendingCommand::Keyword() const {
    std::lock_guard guard(lock_);
    if (args_.size() < 2) return std::nullopt;
    return KeywordAndList{args_[0], args_[1]};
}

}  // namespace pressa::app
