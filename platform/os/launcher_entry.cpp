#include "platform/os/launcher_entry.h"

#include <gio/gio.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace pressa::os {

namespace {

constexpr char kInterface[] = "com.canonical.Unity.LauncherEntry";
constexpr char kObjectPath[] = "/com/canonical/unity/launcherentry/pressa";

// Without an address GIO would try to start a bus of its own (autolaunch): a progress bar
// is not worth a new process, so only a bus that already runs is used.
bool SessionBusRuns() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    return runtime && *runtime && std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec);
}

}  // namespace

// Connected on first use, once: a missing bus is not asked for again at every step.
struct CLauncherEntry::Bus {
    bool tried = false;
    GDBusConnection* connection = nullptr;
    ~Bus() {
        if (connection) g_object_unref(connection);
    }
    GDBusConnection* Get() {
        if (tried) return connection;
        tried = true;
        if (!SessionBusRuns()) return nullptr;
        GError* error = nullptr;
        connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (error) g_error_free(error);
        return connection;
    }
};

CLauncherEntry::CLauncherEntry(std::string appUri) : appUri_(std::move(appUri)), bus_(std::make_unique<Bus>()) {}

CLauncherEntry::~CLauncherEntry() = default;

bool CLauncherEntry::ShowProgress(double fraction) { return Emit(std::clamp(fraction, 0.0, 1.0), true); }

bool CLauncherEntry::HideProgress() { return Emit(0.0, false); }

bool CLauncherEntry::Emit(double fraction, bool visible) {
    GDBusConnection* connection = bus_->Get();
    if (!connection) return false;
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "progress", g_variant_new_double(fraction));
    g_variant_builder_add(&properties, "{sv}", "progress-visible", g_variant_new_boolean(visible));
    GError* error = nullptr;
    const bool sent = g_dbus_connection_emit_signal(connection, nullptr, kObjectPath, kInterface, "Update",
                                                    g_variant_new("(sa{sv})", appUri_.c_str(), &properties), &error);
    if (error) g_error_free(error);
    // Out now: the last update of a run is often followed by the program's end.
    if (sent) g_dbus_connection_flush_sync(connection, nullptr, nullptr);
    return sent;
}

}  // namespace pressa::os
