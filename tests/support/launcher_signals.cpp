/*
 * Records launcher progress signals from the session bus for tests. The constructor connects to
 * DBUS_SESSION_BUS_ADDRESS with a private GMainContext pushed as thread default, so the
 * subscription's callbacks are dispatched only when that context is iterated, and only WaitFor
 * does that, on the caller's thread; updates is therefore used on that thread alone and has no
 * lock. A missing or empty address, or a failed connection, leaves ok() false, and WaitFor then
 * just waits out its guard.
 */
#include "tests/support/launcher_signals.h"

#include <gio/gio.h>

#include <chrono>
#include <cstdlib>

namespace pressa::test {

struct LauncherSignals::State {
    GMainContext* context = g_main_context_new();
    GDBusConnection* connection = nullptr;
    guint subscription = 0;
    std::vector<LauncherUpdate> updates;

    ~State() {
        if (connection) {
            if (subscription) g_dbus_connection_signal_unsubscribe(connection, subscription);
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
        g_main_context_unref(context);
    }

    static void OnSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                         gpointer self) {
        // Signals with another signature are ignored instead of being parsed.
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv})"))) return;
        LauncherUpdate update;
        const gchar* uri = nullptr;
        GVariant* properties = nullptr;
        // "@a{sv}" hands back a new reference, released after the lookups.
        g_variant_get(parameters, "(&s@a{sv})", &uri, &properties);
        update.appUri = uri;
        double progress = 0;
        gboolean visible = FALSE;
        // A key that is absent or of another type leaves the field at -1.
        if (g_variant_lookup(properties, "progress", "d", &progress)) update.progress = progress;
        if (g_variant_lookup(properties, "progress-visible", "b", &visible)) update.visible = visible ? 1 : 0;
        g_variant_unref(properties);
        static_cast<State*>(self)->updates.push_back(update);
    }
};

LauncherSignals::LauncherSignals() : state_(std::make_unique<State>()) {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address) return;
    g_main_context_push_thread_default(state_->context);
    state_->connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (state_->connection) {
        // No sender, object path or first argument is given, so Update from any sender on any path
        // is delivered.
        state_->subscription = g_dbus_connection_signal_subscribe(
            state_->connection, nullptr, "com.canonical.Unity.LauncherEntry", "Update", nullptr, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, &State::OnSignal, state_.get(), nullptr);
        // The bus applies the match rule only once it has read it: a round trip makes sure.
        GVariant* reply = g_dbus_connection_call_sync(state_->connection, "org.freedesktop.DBus",
                                                      "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", nullptr,
                                                      nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (reply) g_variant_unref(reply);
    }
    g_main_context_pop_thread_default(state_->context);
}

LauncherSignals::~LauncherSignals() = default;

bool LauncherSignals::ok() const { return state_->connection && state_->subscription; }

// count is the total received since construction, not new ones: after one update, WaitFor(2) waits
// for one more.
std::vector<LauncherUpdate> LauncherSignals::WaitFor(size_t count) {
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (state_->updates.size() < count && std::chrono::steady_clock::now() < guard) {
        // Iterations do not block; when nothing is pending the loop sleeps 5 ms, so it checks the
        // 10 s guard regularly.
        if (!g_main_context_iteration(state_->context, FALSE)) g_usleep(5000);
    }
    // Whatever else is already queued comes along: a test sees any update too many.
    while (g_main_context_iteration(state_->context, FALSE)) {}
    return state_->updates;
}

}  // namespace pressa::test
