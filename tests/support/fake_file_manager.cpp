#include "tests/support/fake_file_manager.h"

#include <gio/gio.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "platform/os/child_process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace pressa::test {
namespace {

// No service folders: nothing on this bus is ever started on demand, so a file manager
// installed on the machine cannot answer in the stand-in's place.
std::string BusConfig(const std::filesystem::path& socket) {
    // Any connection may own any name and send to any destination; with no service folders in the
    // config, a name is owned only when some client requests it.
    return R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=)" +
           socket.string() + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
}

// Only ShowItems (a list of URIs and a startup id, no reply values) is described; the registration
// below uses this interface.
const char kInterfaceXml[] = R"(<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="URIs" direction="in"/>
      <arg type="s" name="StartupId" direction="in"/>
    </method>
  </interface>
</node>)";

// A message-bus connection says Hello during setup, so it gets a unique name and can request
// well-known names; on failure the error is dropped and null comes back.
GDBusConnection* Connect(const std::string& address) {
    GError* error = nullptr;
    GDBusConnection* c = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (error) g_error_free(error);
    return c;
}

}  // namespace

// Fields before the service thread are written before the thread starts; calls and unanswered are
// shared with the thread and touched only under lock.
struct FakeFileManagerBus::State {
    FileManager fileManager;
    TempDir dir{"pressa-bus"};
    os::ChildProcess daemon;
    std::string address;
    std::unique_ptr<ScopedEnv> env;
    bool up = false;

    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    std::thread service;

    mutable std::mutex lock;
    std::vector<std::vector<std::string>> calls;
    std::vector<GDBusMethodInvocation*> unanswered;

    // Runs on the service thread, which had its context pushed as thread default while connecting,
    // so dispatch happens in that thread's loop.
    static void OnMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
        auto* state = static_cast<State*>(self);
        std::vector<std::string> uris;
        if (g_strcmp0(method, "ShowItems") == 0) {
            GVariantIter* iter = nullptr;
            const gchar* startupId = nullptr;
            // "&s" borrows the strings from the variant, so each URI is copied into uris before
            // the iterator is freed.
            g_variant_get(parameters, "(as&s)", &iter, &startupId);
            const gchar* uri = nullptr;
            while (g_variant_iter_next(iter, "&s", &uri)) uris.emplace_back(uri);
            g_variant_iter_free(iter);
        }
        std::lock_guard guard(state->lock);
        state->calls.push_back(std::move(uris));
        if (state->fileManager == FileManager::Silent) state->unanswered.push_back(invocation);
        else g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    bool StartDaemon() {
        auto socket = dir / "bus";
        auto config = dir.write("bus.conf", BusConfig(socket));
        // --nofork keeps the daemon as this process's child, so TryWait and Stop reach it.
        os::ChildSpec spec({"dbus-daemon", "--config-file=" + config.string(), "--nofork", "--nopidfile"});
        // Its notes (it cannot raise its file limit as a test user) are not the test's.
        spec.fds = {{1, -1, true}, {2, -1, true}};
        if (daemon.Start(spec) != 0) {
            std::fprintf(stderr, "dbus-daemon did not start\n");
            return false;
        }
        address = "unix:path=" + socket.string();
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The socket file can appear before the bus answers; only a probe connection that
        // completes its Hello shows the bus is up. The loop gives up after 10 s, or at once when
        // TryWait reports that the daemon has exited.
        while (std::chrono::steady_clock::now() < until) {
            if (std::filesystem::exists(socket))
                if (GDBusConnection* probe = Connect(address)) {
                    g_dbus_connection_close_sync(probe, nullptr, nullptr);
                    g_object_unref(probe);
                    return true;
                }
            if (daemon.TryWait()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::fprintf(stderr, "the private bus did not come up\n");
        return false;
    }

    // Runs the stand-in on a thread of its own with its own main context; answers whether it
    // owns the file manager's name.
    bool StartFileManager() {
        context = g_main_context_new();
        loop = g_main_loop_new(context, FALSE);
        // owned lives on this stack; the thread's reference stays valid because ready.get() below
        // blocks until set_value has run, and the thread does not touch owned after that.
        std::promise<bool> owned;
        auto ready = owned.get_future();
        service = std::thread([this, &owned] {
            g_main_context_push_thread_default(context);
            GDBusConnection* connection = Connect(address);
            GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterfaceXml, nullptr);
            guint registration = 0;
            bool primary = false;
            if (connection && node) {
                // Static because the registration keeps the vtable pointer for as long as the
                // object is registered; this is passed as user data, and the destructor joins the
                // thread, which unregisters first.
                static const GDBusInterfaceVTable vtable = {&State::OnMethodCall, nullptr, nullptr, {}};
                registration = g_dbus_connection_register_object(connection, "/org/freedesktop/FileManager1",
                                                                 node->interfaces[0], &vtable, this, nullptr, nullptr);
                // Flag 4 is DBUS_NAME_FLAG_DO_NOT_QUEUE, and reply 1 is PRIMARY_OWNER: the name is
                // taken now or not at all.
                GVariant* reply = g_dbus_connection_call_sync(
                    connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                    g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), G_VARIANT_TYPE("(u)"),
                    G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
                if (reply) {
                    guint32 answer = 0;
                    g_variant_get(reply, "(u)", &answer);
                    primary = answer == 1;
                    g_variant_unref(reply);
                }
            }
            owned.set_value(registration != 0 && primary);
            g_main_loop_run(loop);
            {
                std::lock_guard guard(lock);
                for (GDBusMethodInvocation* call : unanswered)
                    g_dbus_method_invocation_return_dbus_error(call, "org.freedesktop.DBus.Error.Failed", "stopped");
                unanswered.clear();
            }
            if (registration) g_dbus_connection_unregister_object(connection, registration);
            if (node) g_dbus_node_info_unref(node);
            if (connection) {
                g_dbus_connection_close_sync(connection, nullptr, nullptr);
                g_object_unref(connection);
            }
            // What the closing left to do runs before the context goes.
            while (g_main_context_iteration(context, FALSE)) {}
            g_main_context_pop_thread_default(context);
        });
        // On failure the thread is still in its loop; the destructor quits it and joins it.
        if (!ready.get()) {
            std::fprintf(stderr, "the file manager stand-in did not take its name\n");
            return false;
        }
        return true;
    }

    // The thread is joined before the loop and context are unreferenced, because it uses both
    // until it ends.
    ~State() {
        if (service.joinable()) {
            // Quit from inside the loop: a quit that came before the thread entered its loop
            // would be lost, and the join would wait for ever.
            GSource* quit = g_idle_source_new();
            g_source_set_callback(
                quit,
                [](gpointer l) -> gboolean {
                    g_main_loop_quit(static_cast<GMainLoop*>(l));
                    return G_SOURCE_REMOVE;
                },
                loop, nullptr);
            g_source_attach(quit, context);
            g_source_unref(quit);
            service.join();
        }
        if (loop) g_main_loop_unref(loop);
        if (context) g_main_context_unref(context);
        env.reset();
        // The daemon is given 2 s to stop.
        if (daemon.Started()) daemon.Stop(std::chrono::seconds(2));
    }
};

FakeFileManagerBus::FakeFileManagerBus(FileManager fileManager) : state_(std::make_unique<State>()) {
    state_->fileManager = fileManager;
    // If the daemon does not start, the address variable is left alone and up stays false.
    if (!state_->StartDaemon()) return;
    state_->env = std::make_unique<ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", state_->address.c_str());
    // With FileManager::None the bus alone is enough for ok().
    state_->up = fileManager == FileManager::None || state_->StartFileManager();
}

FakeFileManagerBus::~FakeFileManagerBus() = default;

bool FakeFileManagerBus::ok() const { return state_->up; }

const std::string& FakeFileManagerBus::address() const { return state_->address; }

std::vector<std::vector<std::string>> FakeFileManagerBus::ShowItemsCalls() const {
    std::lock_guard guard(state_->lock);
    // Returned by copy under the lock, since the service thread may append at the same time.
    return state_->calls;
}

}  // namespace pressa::test
