#pragma once
// The desktop's file manager over D-Bus (org.freedesktop.FileManager1 on the session bus).
#include <chrono>
#include <string>
#include <vector>

namespace pressa::os {

// How long the file manager has to answer a request: a file manager that is not running is
// started by the bus first.
inline constexpr std::chrono::milliseconds kFileManagerTimeout{2500};

// Asks the file manager to open the folders of the files with the files selected
// (ShowItems). `paths` are absolute. True when it accepted the request; false when there is
// no session bus, no file manager on it, or no answer within `timeout`.
bool ShowItemsInFileManager(const std::vector<std::string>& paths,
                            std::chrono::milliseconds timeout = kFileManagerTimeout);

}  // namespace pressa::os
