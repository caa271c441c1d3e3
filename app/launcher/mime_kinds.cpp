#include "app/launcher/mime_kinds.h"

#include <filesystem>
#include <fstream>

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

void MimeKinds::ReadAliases(std::istream& in) {
    std::string line;
    while (std::getline(in, line)) {
        const size_t blank = line.find(' ');
        if (line.empty() || line[0] == '#' || blank == std::string::npos || blank == 0) continue;
        aliases_.emplace(line.substr(blank + 1), line.substr(0, blank));
    }
}

bool MimeKinds::Load(const std::string& genericIcons) {
    std::ifstream in(genericIcons);
    if (!in) return false;
    Read(in);
    std::ifstream aliases(std::filesystem::path(genericIcons).parent_path() / "aliases");
    ReadAliases(aliases);
    return true;
}

std::string MimeKinds::KindOf(const std::string& type) const {
    auto it = icons_.find(type);
    if (it != icons_.end()) return it->second;
    auto media = [](const std::string& t) {
        const size_t slash = t.find('/');
        return slash == std::string::npos || slash == 0 ? std::string() : t.substr(0, slash);
    };
    const std::string own = media(type);
    if (own.empty()) return {};
    if (own == "application") {
        auto [first, last] = aliases_.equal_range(type);
        for (auto a = first; a != last; ++a) {
            const std::string m = media(a->second);
            if (m == "image" || m == "video" || m == "audio") return m + "-x-generic";
        }
    }
    return own + "-x-generic";
}

}  // namespace pressa::launcher
