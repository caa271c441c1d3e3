/*
 * Converts a null-terminated URI list into wide local file paths. It keeps only URIs that GLib can
 * turn into a filename whose host is absent, empty, "localhost" or this machine.
 */
#include "platform/kit/uri_list.h"

#include <glib.h>

#include <cstring>

#include "platform/os/codepage.h"

namespace pressa::kit {

namespace {

bool IsThisHost(const char* host) {
    return !host || !*host || g_ascii_strcasecmp(host, "localhost") == 0 || std::strcmp(host, g_get_host_name()) == 0;
}

}  // namespace

std::vector<SOUI::SStringW> LocalFilesOfUris(const char* const* uris) {
    std::vector<SOUI::SStringW> files;
    for (const char* const* uri = uris; uri && *uri; ++uri) {
        gchar* host = nullptr;
        // Non-file or malformed URIs yield a null path and are skipped, while both GLib strings
        // are still freed.
        gchar* path = g_filename_from_uri(*uri, &host, nullptr);
        if (path && IsThisHost(host)) files.push_back(pressa::os::NameBytesToWide(path));
        g_free(path);
        g_free(host);
    }
    return files;
}

}  // namespace pressa::kit
