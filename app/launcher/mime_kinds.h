#pragma once
// The kind of file a MIME type stands for, as the shared MIME database tells it (its
// generic-icons file): "video-x-generic" for application/vnd.rn-realmedia and video/mp4 alike,
// "x-office-document" for application/pdf. A type the file does not list is of the kind of its
// media type ("image/png" -> "image-x-generic"), whatever its aliases (application/fits is
// no image to the database, though it has the alias image/fits).
#include <istream>
#include <map>
#include <string>

#include "app/launcher/mime_database_file.h"

namespace pressa::launcher {

inline constexpr char kSystemGenericIconsFile[] = "/usr/share/mime/generic-icons";

class MimeKinds : public MimeDatabaseFile {
public:
    // Reads "type:icon" lines.
    void Read(std::istream& in) override;

    std::string KindOf(const std::string& type) const;

private:
    std::map<std::string, std::string> icons_;
};

}  // namespace pressa::launcher
