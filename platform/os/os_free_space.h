#pragma once
// Free space of the file system that holds a path.
#include <cstdint>
#include <string>

namespace pressa::os {

// Bytes available to this user (statvfs f_bavail) on the file system of `path`, or of its
// nearest existing ancestor when the path does not exist yet. 0 for a relative or empty path
// and when the query fails.
uint64_t FreeBytesAvailable(const std::string& path);

}  // namespace pressa::os
