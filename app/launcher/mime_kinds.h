#pragma once
// The kind of file a MIME type stands for, as the shared MIME database tells it (its
// generic-icons file): "video-x-generic" for application/vnd.rn-realmedia and video/mp4 alike,
// "x-office-document" for application/pdf. A type the file does not list is of the kind of its
// media type ("image/png" -> "image-x-generic"); an "application/" type is of the kind of a
// media alias it has (application/vnd.ms-asf is also video/x-ms-asf).
#include <istream>
#include <map>
#include <string>

namespace pressa::launcher {

inline constexpr char kSystemGenericIconsFile[] = "/usr/share/mime/generic-icons";
inline constexpr char kSystemAliasesFile[] = "/usr/share/mime/aliases";

class MimeKinds {
public:
    // Reads "type:icon" lines.
    void Read(std::istream& in);
    // Reads "alias type" lines.
    void ReadAliases(std::istream& in);
    // The generic-icons file and the aliases file beside it; false when the first cannot be read.
    bool Load(const std::string& genericIcons);

    std::string KindOf(const std::string& type) const;

private:
    std::map<std::string, std::string> icons_;
    std::multimap<std::string, std::string> aliases_;  // type -> its aliases
};

}  // namespace pressa::launcher
