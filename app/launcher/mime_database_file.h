#pragma once
// A file of the shared MIME database (shared-mime-info), read line by line into the table of
// the class that derives from this one.
#include <istream>
#include <string>

namespace pressa::launcher {

class MimeDatabaseFile {
public:
    virtual ~MimeDatabaseFile() = default;

    // Reads the file's lines; lines of another form are passed over.
    virtual void Read(std::istream& in) = 0;
    // False when the file cannot be read.
    bool Load(const std::string& path);
};

}  // namespace pressa::launcher
