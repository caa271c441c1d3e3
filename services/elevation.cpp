/*
 * Reads /proc/<pid>/status whole and judges elevation by the effective uid on its first "Uid:"
 * line.
 */
#include "services/elevation.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <string>

bool IsProcessElevated(int pid) {
    if (pid <= 0) return false;
    std::string path = "/proc/" + std::to_string(pid) + "/status";
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == EACCES || errno == EPERM;
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(fd);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("Uid:", 0) != 0) continue;
        std::istringstream fields(line.substr(4));
        long real = -1, effective = -1;
        // The line holds the real, effective, saved and file-system ids; a field that fails to
        // parse leaves effective at -1, so the answer is false.
        fields >> real >> effective;
        return effective == 0;
    }
    return false;
}
