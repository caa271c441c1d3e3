/*
 * Runs the single-instance listener. Start binds a socket under a randomly drawn number, publishes
 * that number in a shared block, creates an eventfd for waking and a receiver window, then starts
 * Run on its own thread. Run polls the wake descriptor, the listening socket and each live
 * connection, feeding readable ones to their readers: completed frames go to the pending command,
 * while a complete request record travels with its socket to the receiver window, which answers it
 * on the interface thread. Stop signals the eventfd and joins the thread before Cleanup releases
 * everything.
 */
#include "app/handover/instance_server.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <random>
#include <vector>

#include "app/handover/instance_connection_reader.h"
#include "app/handover/pending_command.h"
#include "platform/os/os_named_mutex.h"
#include "services/app_messages.h"
#include "services/top_level_windows.h"

namespace pressa::app {

namespace {

// The receiver window's one message: a request record with its connection (lParam, owned).
constexpr UINT kMsgRequest = WM_USER + 1;
// When this many connections are held, the oldest is closed to admit a new one.
constexpr size_t kMaxConnections = 64;
// A later instance sends its few bytes at once: a connection is closed when it has not
// finished within this time, so that idle ones do not pile up.
constexpr auto kConnectionLimit = std::chrono::seconds(5);
// Random numbers Start tries; only EADDRINUSE leads to another draw.
constexpr int kBindAttempts = 32;
// Later instances started together (a file manager's "Open With" on many files) wait in the
// queue rather than being turned away.
constexpr int kBacklog = 128;
// After an accept failure other than the transient ones, the listening socket is left out of poll
// for this long.
constexpr int kAcceptBackoffMs = 100;

// Carries the socket to the interface thread so the reply can be written there; destroying the job
// closes the connection.
struct RequestJob {
    OwnedFd connection;
    InstanceConnectionReader::Request request;
};

// Interface thread only. The COPYDATASTRUCT points into job.request.data, which stays alive
// through the synchronous SendMessage; an activate request answers 1 when ActivateWindow succeeds.
LRESULT HandleRequest(HWND window, RequestJob& job) {
    switch (job.request.kind) {
        case ChannelRequest::CopyData: {
            COPYDATASTRUCT data;
            data.dwData = job.request.dwData;
            data.cbData = static_cast<DWORD>(job.request.data.size());
            data.lpData = job.request.data.data();
            return SendMessage(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
        }
        case ChannelRequest::Activate:
            return ActivateWindow(window) ? 1 : 0;
    }
    // Reached only for a kind outside the two cases; FeedRequest admits no other.
    return 0;
}

// The result goes out as kReplyBytes little-endian bytes of its 64-bit value: 1 becomes 01
// followed by zeros.
void Reply(int fd, LRESULT result) {
    std::string bytes;
    const auto value = static_cast<uint64_t>(result);
    for (size_t i = 0; i < kReplyBytes; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    // The peer waits for these few bytes on an otherwise idle socket: they never block.
    send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// Zero is outside the range, so every drawn number is positive.
uint32_t DrawNumber(std::random_device& random) {
    std::uniform_int_distribution<uint32_t> range(1, 0x7fffffff);
    return range(random);
}

}  // namespace

// The deadline is fixed at accept time, kConnectionLimit ahead, and more data does not extend it.
struct InstanceServer::Connection {
    Connection(OwnedFd socket, size_t maxFrameUnits)
        : fd(std::move(socket)), reader(maxFrameUnits), deadline(std::chrono::steady_clock::now() + kConnectionLimit) {}
    OwnedFd fd;
    InstanceConnectionReader reader;
    std::chrono::steady_clock::time_point deadline;
};

InstanceServer::InstanceServer(PendingCommand& pending, HWND window, Options options)
    : pending_(pending), window_(window), options_(std::move(options)) {}

InstanceServer::~InstanceServer() { Stop(); }

bool InstanceServer::Start() {
    if (IsRunning()) return true;
    // Refuses to listen unless the channel folder is private to this user.
    if (!pressa::os::IsPrivateFolder(options_.place.folder)) return false;
    // Non-blocking so accept4 never stalls the loop; close-on-exec keeps started children from
    // inheriting it.
    listen_.reset(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listen_.valid()) return false;

    // Like a port chosen by the system: a free number, claimed by binding its name.
    std::random_device random;
    uint32_t number = 0;
    // Ends on success (socketName_ set), on an empty name, or on any bind error other than
    // EADDRINUSE.
    for (int attempt = 0; attempt < kBindAttempts && socketName_.empty(); ++attempt) {
        number = DrawNumber(random);
        const std::string name = ChannelSocketName(options_.place, number);
        if (name.empty()) break;
        sockaddr_un address;
        const socklen_t length = AbstractAddress(name, address);
        if (bind(listen_.get(), reinterpret_cast<const sockaddr*>(&address), length) == 0) socketName_ = name;
        else if (errno != EADDRINUSE) break;
    }
    // Listening before the number is published: a later instance that reads it can connect.
    if (socketName_.empty() || listen(listen_.get(), kBacklog) != 0) {
        Cleanup();
        return false;
    }
    block_.name = options_.place.BlockName();
    // The shared block holds only the channel number.
    block_.size = 4;
    if (!block_.Create()) {
        Cleanup();
        return false;
    }
    PublishChannelNumber(block_, number);

    wake_.reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake_.valid()) {
        Cleanup();
        return false;
    }
    // The lambda captures the handle by value, not this, and takes the job's ownership through
    // unique_ptr so the connection closes once the reply is sent.
    const HWND window = window_;
    receiver_ = pressa::kit::CreateMessageWindow([window](HWND, UINT msg, WPARAM, LPARAM lParam) -> LRESULT {
        if (msg != kMsgRequest) return 0;
        std::unique_ptr<RequestJob> job(reinterpret_cast<RequestJob*>(lParam));
        Reply(job->connection.get(), HandleRequest(window, *job));
        return 0;
    });
    // The thread starts last, once every descriptor Run polls exists.
    thread_ = std::thread(&InstanceServer::Run, this);
    return true;
}

void InstanceServer::Stop() {
    if (thread_.joinable()) {
        const uint64_t one = 1;
        // Any write makes the eventfd readable, which Run takes as the order to return.
        [[maybe_unused]] ssize_t n = write(wake_.get(), &one, sizeof one);
        thread_.join();
    }
    // Runs after join, so the thread no longer touches the descriptors being closed.
    Cleanup();
}

void InstanceServer::Cleanup() {
    if (receiver_) {
        // Drops the requests still queued; their connections close with them.
        DestroyWindow(receiver_);
        receiver_ = nullptr;
    }
    wake_.reset();
    listen_.reset();
    socketName_.clear();
    block_.Close();
}

void InstanceServer::Run() {
    std::deque<std::unique_ptr<Connection>> connections;  // oldest first
    std::vector<pollfd> polled;
    bool backOff = false;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        // Every deadline is accept time plus the same limit, so the front connection is always the
        // next to expire.
        std::erase_if(connections, [now](const auto& c) { return c->deadline <= now; });
        int timeout = backOff ? kAcceptBackoffMs : -1;
        if (!connections.empty()) {
            // Rounded up and at least 1 ms, so a fraction of a millisecond left cannot cause a
            // zero-timeout spin: 2.3 ms left gives 3.
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(connections.front()->deadline - now).count();
            const int first = static_cast<int>(std::max<int64_t>(wait, 1));
            timeout = timeout < 0 ? first : std::min(timeout, first);
        }
        polled.clear();
        polled.push_back({wake_.get(), POLLIN, 0});
        // Poll ignores an entry with a negative descriptor, so during back-off only the wake
        // descriptor and connections are watched.
        polled.push_back({backOff ? -1 : listen_.get(), POLLIN, 0});
        for (const auto& c : connections) polled.push_back({c->fd.get(), POLLIN, 0});
        const int ready = poll(polled.data(), polled.size(), timeout);
        backOff = false;
        // Other poll errors end the thread; interruptions and timeouts go round again to expire
        // connections.
        if (ready < 0 && errno != EINTR) return;
        if (ready <= 0) continue;
        // Wake has priority: nothing is served once Stop has signalled.
        if (polled[0].revents) return;

        std::deque<std::unique_ptr<Connection>> kept;
        for (size_t i = 0; i < connections.size(); ++i) {
            // Connection i sits at polled[i + 2] after the wake and listen entries; a false Serve
            // drops the connection.
            if (polled[i + 2].revents && !Serve(*connections[i])) continue;
            kept.push_back(std::move(connections[i]));
        }
        connections = std::move(kept);

        if (polled[1].revents) {
            OwnedFd accepted(accept4(listen_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            if (accepted.valid()) {
                if (IsAllowedPeer(accepted.get())) {
                    // Connections that wait never keep a new one out: the oldest gives way.
                    if (connections.size() >= kMaxConnections) connections.pop_front();
                    connections.push_back(std::make_unique<Connection>(std::move(accepted), options_.maxFrameUnits));
                }
            } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED) {
                backOff = true;  // out of descriptors: wait rather than spin
            }
        }
    }
}

// Credentials that cannot be read count as a foreign peer.
bool InstanceServer::IsAllowedPeer(int fd) const {
    const std::optional<PeerCredentials> peer = PeerCredentialsOf(fd);
    return peer && peer->uid == options_.allowedUid;
}

bool InstanceServer::Serve(Connection& connection) {
    char buffer[1024];
    const ssize_t n = recv(connection.fd.get(), buffer, sizeof buffer, 0);
    // Would-block or interrupted reads keep the connection; other errors and end of stream drop
    // it.
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    if (n == 0) return false;
    std::vector<std::wstring> payloads;
    const auto status = connection.reader.Feed(std::string_view(buffer, static_cast<size_t>(n)), payloads);
    // Frames completed by this segment are stored even when the same feed ends in Drop.
    for (const std::wstring& payload : payloads) StoreCommand(SplitFrameArguments(payload));
    if (status == InstanceConnectionReader::Status::RequestReady) {
        // The socket moves into the job, and returning false removes the emptied Connection; the
        // deleter frees the job if the message is discarded, as when Cleanup destroys the
        // receiver.
        auto* job = new RequestJob{std::move(connection.fd), connection.reader.GetRequest()};
        pressa::kit::PostMessageOwned(receiver_, kMsgRequest, 0, reinterpret_cast<LPARAM>(job),
                                      [](UINT, WPARAM, LPARAM l) { delete reinterpret_cast<RequestJob*>(l); });
        return false;
    }
    return status == InstanceConnectionReader::Status::Open;
}

// Runs on the listening thread; PendingCommand guards its queue with its own mutex.
void InstanceServer::StoreCommand(std::vector<std::wstring> args) {
    pending_.StoreForwarded(std::move(args));
    // Before start-up is over the command waits: WM_STARTUP_DONE runs it.
    if (pending_.IsStarted()) PostMessage(window_, WM_RUN_PENDING_COMMAND, 0, 0);
}

}  // namespace pressa::app
