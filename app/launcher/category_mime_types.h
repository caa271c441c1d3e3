#pragma once
// The MIME types under which a file manager offers each category's "Open With" entry,
// following the categories' extension rule: a category's extensions are those of its list that
// the first-match rule gives it (so "gif" belongs to GIF, not Image, and "3gpp" to Video, not
// Audio), and it lists every type the MIME database gives a file of such an extension by name.
// A type that two categories reach is kept only by the one whose extension names it alone
// (video/mpeg is Video's through "mpg", though "mp2" may be either audio or video). A type of
// another kind of file is never listed, whatever extension it shares with the category
// (".ps" is a video stream and a PostScript document, ".ts" a video stream and a translation).
#include <map>
#include <string>
#include <vector>

#include "app/launcher/mime_globs.h"
#include "app/launcher/mime_kinds.h"
#include "shellext/menu_kinds.h"

namespace pressa::launcher {

// The extensions (lower-case, no dot) the first-match rule gives to `kind`, in list order.
std::vector<std::string> CategoryExtensions(CompressKind kind);

// The kind of file (as MimeKinds names it) a category takes: "video-x-generic" for Video,
// "x-office-spreadsheet" for Excel; empty for anything but kinds 1 to 8.
std::string CategoryFileKind(CompressKind kind);

// Kind -> its MIME types, in the order of its extensions; kinds 1 to 8.
std::map<CompressKind, std::vector<std::string>> CategoryMimeTypes(const MimeGlobs& globs, const MimeKinds& kinds);

}  // namespace pressa::launcher
