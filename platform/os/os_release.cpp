/*
 * Finds the system's display name by scanning os-release files for PRETTY_NAME and NAME lines.
 */
#include "platform/os/os_release.h"

#include <fstream>

namespace pressa::os {
namespace {

// Values may be quoted with ' or "; within double quotes \" \\ \$ \` are escapes.
std::string Unquote(const std::string& v) {
    // Unmatched or single-character quotes leave the value as it is; single quotes take no
    // escapes.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        std::string out;
        bool dq = v.front() == '"';
        for (size_t i = 1; i + 1 < v.size(); ++i) {
            // A backslash is dropped and the next character kept unless that character is the
            // closing quote: the text "a\"b" gives a"b.
            if (dq && v[i] == '\\' && i + 2 < v.size()) ++i;
            out.push_back(v[i]);
        }
        return out;
    }
    return v;
}

}  // namespace

std::string OsReleaseName(const std::initializer_list<const char*>& files) {
    for (const char* file : files) {
        std::ifstream in(file);
        if (!in) continue;
        std::string line, pretty, name;
        while (std::getline(in, line)) {
            if (line.rfind("PRETTY_NAME=", 0) == 0) pretty = Unquote(line.substr(12));
            else if (line.rfind("NAME=", 0) == 0) name = Unquote(line.substr(5));
        }
        if (!pretty.empty()) return pretty;
        if (!name.empty()) return name;
        // The first readable file decides: one with neither key gives "unknown" and later files
        // are not read.
        return "unknown";
    }
    return "unknown";
}

}  // namespace pressa::os
