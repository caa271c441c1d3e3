/*
 * Reports free space for a path by asking statvfs about it, then about each parent in turn, until
 * one answers.
 */
#include "platform/os/os_free_space.h"

#include <sys/statvfs.h>

namespace pressa::os {

uint64_t FreeBytesAvailable(const std::string& path) {
    if (path.empty() || path[0] != '/') return 0;
    std::string p = path;
    while (true) {
        struct statvfs vfs {};
        if (statvfs(p.c_str(), &vfs) == 0) return static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
        if (p == "/") return 0;
        while (p.size() > 1 && p.back() == '/') p.pop_back();
        size_t slash = p.rfind('/');
        // "/a/b/" steps to "/a", and "/a" to "/".
        p = slash == 0 ? "/" : p.substr(0, slash);
    }
}

}  // namespace pressa::os
