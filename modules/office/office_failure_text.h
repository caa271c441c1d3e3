#pragma once
// The texts of the Office compressor's failures. An archive failure says its cause in the
// user's words; the archive layer's own text goes to the trace only.
#include <string>

#include "platform/archive/archive.h"

namespace pressa::office {

// A failure met while the package was read or unpacked into the temporary folder.
std::wstring ArchiveFailureText(bit7z::BitFault fault, int posixCode);
inline std::wstring ArchiveFailureText(const bit7z::BitException& e) {
    return ArchiveFailureText(e.fault(), e.posixCode());
}
// A failure met while the output was packed: every errno is the output's.
std::wstring PackingFailureText(int posixCode);

}  // namespace pressa::office
