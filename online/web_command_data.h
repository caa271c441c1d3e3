#pragma once
// WebCommandData: a command for a part of the main window, handed to it by a direct call on
// the interface thread. It never travels as a window message: a message may come from
// outside the process, and no address or script may come with one.
#include <cstdint>
#include <string>

struct WebCommandData {
    std::int32_t command = 0;
    std::wstring script;  // a script for the part's page
};

// The advertising page's status script for the bottom bar.
inline constexpr std::int32_t kWebCommandAdvertisingStatus = 20002;
