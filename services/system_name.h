#pragma once
// The name of the running system, for crash reports.
#include <string>

// Reads the running system's name once; true once it could be read.
bool GetRtlVersion();
// The running system's name (os-release PRETTY_NAME), "unknown" when it cannot be read.
std::wstring GetWindowsVersionName();
