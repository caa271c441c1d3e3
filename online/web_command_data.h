#pragma once
// WebCommandData: a command for a part of the main window, sent in-process as WM_COPYDATA
// (dwData 0, cbData 536, lpData the record) with SendMessage. Receivers know the record by
// its size alone. The script pointer is valid in the sending process and only while the
// send lasts.
#include <cstddef>
#include <cstdint>

struct WebCommandData {
    std::int32_t command = 0;
    char16_t text[260] = {};
    std::uint32_t padding = 0;
    const char16_t* script = nullptr;  // zero-terminated UTF-16
};

// The advertising page's status script for the bottom bar.
inline constexpr std::int32_t kWebCommandAdvertisingStatus = 20002;
inline constexpr std::uint32_t kWebCommandDataSize = 536;

static_assert(sizeof(WebCommandData) == kWebCommandDataSize, "the record's size is its mark");
static_assert(offsetof(WebCommandData, text) == 4 && offsetof(WebCommandData, script) == 528, "fields at their places");
