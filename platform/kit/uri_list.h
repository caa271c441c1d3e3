#pragma once
// The files of a drop's URI list (text/uri-list): local file URIs only.
#include <vector>

#include "platform/kit/SString.h"

namespace pressa::kit {

// The paths of the local "file:" URIs of a null-terminated list, in order; URIs of another
// scheme, or naming another host than this one, are left out.
std::vector<SOUI::SStringW> LocalFilesOfUris(const char* const* uris);

}  // namespace pressa::kit
