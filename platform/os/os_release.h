#pragma once
// The name of the running operating system, as os-release(5) gives it.
#include <initializer_list>
#include <string>

namespace pressa::os {

// PRETTY_NAME (else NAME) of the first readable file among `files`; "unknown" when none has
// a name.
std::string OsReleaseName(const std::initializer_list<const char*>& files = {"/etc/os-release", "/usr/lib/os-release"});

}  // namespace pressa::os
