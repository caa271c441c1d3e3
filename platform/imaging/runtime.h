#pragma once
// Process-wide set-up of the imaging libraries, done once before the first converter: a
// program that reads no picture never starts them.
#include <string>

namespace pressa::imaging {

// Where the libraries are started from and keep their temporary files, taken when they start;
// ignored once they have.
void SetStartSettings(const char* programPath, const char* cacheFolder);
void EnsureInitialised();

// Folder for temporary files of the decoders (empty: the system's temporary folder).
std::string TemporaryFolder();

}  // namespace pressa::imaging
