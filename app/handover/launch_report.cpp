#include "app/handover/launch_report.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace pressa::app {

void ReportCommandTakenToLauncher() {
    const char* value = std::getenv(kLaunchReportVariable);
    if (!value) return;
    const std::string text = value;
    unsetenv(kLaunchReportVariable);
    char* end = nullptr;
    errno = 0;
    const long fd = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0' || fd <= STDERR_FILENO || fd > 1024) return;
    // Only a pipe is written to: the variable might name a descriptor of something else.
    struct stat st {};
    if (fstat(static_cast<int>(fd), &st) != 0 || !S_ISFIFO(st.st_mode)) return;
    [[maybe_unused]] const ssize_t n = write(static_cast<int>(fd), &kLaunchReportTaken, 1);
    close(static_cast<int>(fd));
}

}  // namespace pressa::app
