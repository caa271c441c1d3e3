/*
 * Reads generic-icons lines into a type-to-icon map and answers a type's icon, falling back to one
 * built from its media type.
 */
#include "app/launcher/mime_kinds.h"

namespace pressa::launcher {

void MimeKinds::Read(std::istream& in) {
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0 || colon + 1 == line.size()) continue;
        icons_[line.substr(0, colon)] = line.substr(colon + 1);
    }
}

std::string MimeKinds::KindOf(const std::string& type) const {
    auto it = icons_.find(type);
    if (it != icons_.end()) return it->second;
    const size_t slash = type.find('/');
    // No slash, or a leading slash, answers empty; "video/x-foo" answers "video-x-generic".
    if (slash == std::string::npos || slash == 0) return {};
    return type.substr(0, slash) + "-x-generic";
}

}  // namespace pressa::launcher
