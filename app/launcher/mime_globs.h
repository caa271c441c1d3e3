#pragma once
// The file-name globs of the shared MIME database (shared-mime-info's globs2 file): which
// MIME types a file manager gives a file of a given extension.
#include <istream>
#include <string>
#include <vector>

#include "app/launcher/mime_database_file.h"

namespace pressa::launcher {

inline constexpr char kSystemGlobsFile[] = "/usr/share/mime/globs2";

class MimeGlobs : public MimeDatabaseFile {
public:
    // Reads globs2 lines ("weight:type:pattern[:flags]"); only "*.ext" patterns are kept.
    void Read(std::istream& in) override;

    // The types a file named "x.<ext>" matches by name: those of the heaviest "*.<ext>"
    // globs (several when the database leaves the choice to the file's content). `ext` is
    // lower-case; case-sensitive globs match it only as written.
    std::vector<std::string> TypesOfExtension(const std::string& ext) const;

    bool empty() const { return globs_.empty(); }

private:
    struct Glob {
        int weight;
        std::string type;
        std::string ext;  // lower-cased unless caseSensitive
        bool caseSensitive;
    };
    std::vector<Glob> globs_;
};

}  // namespace pressa::launcher
