#include "platform/os/os_file_manager.h"

#include <gio/gio.h>

#include <memory>

namespace pressa::os {
namespace {

struct GObjectUnref {
    void operator()(gpointer p) const { g_object_unref(p); }
};
struct GFreeDeleter {
    void operator()(gpointer p) const { g_free(p); }
};
struct GErrorDeleter {
    void operator()(GError* e) const { g_error_free(e); }
};
struct GVariantUnref {
    void operator()(GVariant* v) const { g_variant_unref(v); }
};

// A connection of our own rather than the process-wide one: it is closed when the request
// is done, and a bus that appeared or went away since the last request is seen.
std::unique_ptr<GDBusConnection, GObjectUnref> ConnectSessionBus() {
    GError* raw = nullptr;
    std::unique_ptr<gchar, GFreeDeleter> address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    std::unique_ptr<GError, GErrorDeleter> error(raw);
    if (!address) return nullptr;
    raw = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address.get(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &raw);
    error.reset(raw);
    return std::unique_ptr<GDBusConnection, GObjectUnref>(connection);
}

}  // namespace

bool ShowItemsInFileManager(const std::vector<std::string>& paths, std::chrono::milliseconds timeout) {
    std::vector<std::unique_ptr<gchar, GFreeDeleter>> uris;
    for (const std::string& path : paths) {
        uris.emplace_back(g_filename_to_uri(path.c_str(), nullptr, nullptr));
        if (!uris.back()) return false;  // not an absolute path
    }
    if (uris.empty()) return false;
    auto connection = ConnectSessionBus();
    if (!connection) return false;
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
    for (const auto& uri : uris) g_variant_builder_add(&list, "s", uri.get());
    GError* raw = nullptr;
    // The startup id is left empty: the file manager then raises its window as it sees fit.
    std::unique_ptr<GVariant, GVariantUnref> reply(g_dbus_connection_call_sync(
        connection.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &list, ""), G_VARIANT_TYPE("()"),
        G_DBUS_CALL_FLAGS_NONE, static_cast<gint>(timeout.count()), nullptr, &raw));
    std::unique_ptr<GError, GErrorDeleter> error(raw);
    g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
    return reply != nullptr;
}

}  // namespace pressa::os
