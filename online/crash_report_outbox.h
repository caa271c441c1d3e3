#pragma once
// Crash reports waiting to be sent: one file each in a private folder of the data folder,
// kept until the server has taken them, so that a failed or interrupted upload is tried
// again at the next start.
#include <string>
#include <vector>

namespace pressa::online {

class CrashReportOutbox {
public:
    // The data folder's "crash-outbox"; empty when there is no data folder.
    static std::string DefaultFolder();

    explicit CrashReportOutbox(std::string folder) : folder_(std::move(folder)) {}

    // Stores a report under a new name (the folder is made, mode 0700, when missing). False
    // when it cannot be written; nothing is left behind then.
    bool Save(const std::string& report) const;
    // Paths of the saved reports, oldest first.
    std::vector<std::string> Pending() const;
    // The report's text; false when it cannot be read.
    static bool Read(const std::string& path, std::string& report);
    // Removes a report once it has been sent.
    static bool Remove(const std::string& path);

    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
};

}  // namespace pressa::online
