/*
 * Parses globs2 lines into weighted extension entries, kept in file order, and answers which MIME
 * types an extension's heaviest entries name. Each Read call appends to the same list, so entries
 * from several files are weighed together.
 */
#include "app/launcher/mime_globs.h"

#include <algorithm>
#include <sstream>

namespace pressa::launcher {

namespace {

// Only ASCII letters are lowered; any other byte, including parts of UTF-8 sequences, stays as it
// is.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::vector<std::string> Split(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, separator)) fields.push_back(field);
    return fields;
}

}  // namespace

void MimeGlobs::Read(std::istream& in) {
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> fields = Split(line, ':');
        if (fields.size() < 3) continue;
        const std::string& pattern = fields[2];
        // Only plain "*.ext" globs name an extension.
        if (pattern.size() < 3 || pattern.compare(0, 2, "*.") != 0) continue;
        const std::string ext = pattern.substr(2);
        // A pattern like "*.tar.gz" keeps "tar.gz"; one like "*.[ch]" is dropped, since it names
        // no literal extension.
        if (ext.find_first_of("*?[]") != std::string::npos) continue;
        bool caseSensitive = false;
        if (fields.size() > 3)
            for (const std::string& flag : Split(fields[3], ','))
                if (flag == "cs") caseSensitive = true;
        int weight = 0;
        try {
            weight = std::stoi(fields[0]);
        } catch (const std::exception&) {
            continue;
        }
        globs_.push_back({weight, fields[1], caseSensitive ? ext : Lower(ext), caseSensitive});
    }
}

std::vector<std::string> MimeGlobs::TypesOfExtension(const std::string& ext) const {
    // Starting at -1, a first match of weight 0 or more resets the list; entries for one extension
    // weighted 50, 80 and 80 leave just the two 80 types, each type once.
    int best = -1;
    std::vector<std::string> types;
    for (const Glob& glob : globs_) {
        if (glob.ext != ext) continue;
        if (glob.weight > best) {
            best = glob.weight;
            types.clear();
        }
        if (glob.weight == best && std::find(types.begin(), types.end(), glob.type) == types.end())
            types.push_back(glob.type);
    }
    return types;
}

}  // namespace pressa::launcher
