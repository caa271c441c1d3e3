#pragma once
// Process-wide set-up of the imaging libraries, done once before the first converter.
#include <string>

namespace pressa::imaging {

void EnsureInitialised(const char* programPath = nullptr, const char* cacheFolder = nullptr);

// Folder for temporary files of the decoders (empty: the system's temporary folder).
std::string TemporaryFolder();

}  // namespace pressa::imaging
