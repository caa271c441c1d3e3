#pragma once
// The command line the running instance keeps for later: the last one a later instance handed
// over (or the program was started with), shared by the listening thread and the interface
// thread. It stays after it has run; only a newer one replaces it.
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pressa::app {

class PendingCommand {
public:
    struct KeywordAndList {
        std::wstring keyword;
        std::wstring listName;
    };

    // A command line from the channel. The one it replaces never runs, so when that one named
    // a selection list (two or more arguments) its list file is deleted.
    void StoreForwarded(std::vector<std::wstring> args);
    // The strings of a copy-data message: two or more replace the command, fewer clear it.
    void StoreCopyData(std::vector<std::wstring> strings);
    // The command line of a start of the main window: two or more arguments replace the
    // command, fewer leave it.
    void StoreStartArguments(std::vector<std::wstring> args);

    std::vector<std::wstring> Arguments() const;
    // The first two arguments, when there are two or more.
    std::optional<KeywordAndList> Keyword() const;

    // Start-up is over: forwarded commands run as they come.
    void MarkStarted() { started_.store(true, std::memory_order_release); }
    bool IsStarted() const { return started_.load(std::memory_order_acquire); }

private:
    mutable std::mutex lock_;
    std::vector<std::wstring> args_;
    std::atomic<bool> started_{false};
};

}  // namespace pressa::app
