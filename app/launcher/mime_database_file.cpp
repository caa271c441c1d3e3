/*
 * Opens a file as a stream and lets the derived class's Read fill its table.
 */
#include "app/launcher/mime_database_file.h"

#include <fstream>

namespace pressa::launcher {

bool MimeDatabaseFile::Load(const std::string& path) {
    std::ifstream in(path);
    if (!in) return false;
    Read(in);
    return true;
}

}  // namespace pressa::launcher
