/*
 * Implements the later instance's client of the channel. ForwardArguments opens its own
 * connection, checks that the peer is this user and sends one frame without waiting for an answer.
 * Find instead keeps a connection and the peer's credentials. SendCopyData or RequestActivate then
 * spend that connection on one request record and wait for the 8-byte reply, so each request needs
 * a fresh Find.
 */
#include "app/handover/instance_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "app/handover/instance_frame.h"

namespace pressa::app {

namespace {

constexpr auto kFindInterval = std::chrono::milliseconds(100);

// Reads exactly `count` bytes before the deadline.
bool ReceiveExactly(int fd, char* out, size_t count, std::chrono::steady_clock::time_point deadline) {
    size_t got = 0;
    while (got < count) {
        // Each pass polls only for the time left, so the total wait never passes the deadline. A
        // timeout, an error or a closed connection (recv 0) returns false.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t n = recv(fd, out + got, count - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool InstanceClient::ForwardArguments(const std::vector<std::wstring>& args) const {
    OwnedFd fd = ConnectChannel(place_);
    if (!fd.valid()) return false;
    const std::optional<PeerCredentials> peer = PeerCredentialsOf(fd.get());
    if (!peer || peer->uid != geteuid()) return false;
    return SendAll(fd.get(), BuildInstanceFrame(args));
}

bool InstanceClient::Find(uint32_t waitMs) {
    // Dropping the old connection and peer first means a failed Find leaves Peer() empty and
    // Request without a connection.
    connection_.reset();
    peer_.reset();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        OwnedFd fd = ConnectChannel(place_);
        if (fd.valid()) {
            peer_ = PeerCredentialsOf(fd.get());
            // A connection whose credentials cannot be read is dropped and tried again until the
            // deadline.
            if (peer_) {
                connection_ = std::move(fd);
                return true;
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kFindInterval);
    }
}

LRESULT InstanceClient::SendCopyData(ULONG_PTR dwData, std::string_view data, std::chrono::milliseconds replyLimit) {
    return Request(ChannelRequest::CopyData, static_cast<uint32_t>(dwData), data, replyLimit);
}

bool InstanceClient::RequestActivate(std::chrono::milliseconds replyLimit) {
    return Request(ChannelRequest::Activate, 0, {}, replyLimit) != 0;
}

LRESULT InstanceClient::Request(ChannelRequest request, uint32_t dwData, std::string_view data,
                                std::chrono::milliseconds replyLimit) {
    // Moving the connection out closes it when Request returns, whatever the outcome, so a second
    // request without a new Find answers 0.
    OwnedFd fd = std::move(connection_);
    if (!fd.valid() || data.size() > kMaxRequestData) return 0;
    if (!SendAll(fd.get(), BuildChannelRequest(request, dwData, data))) return 0;
    char reply[kReplyBytes];
    if (!ReceiveExactly(fd.get(), reply, sizeof reply, std::chrono::steady_clock::now() + replyLimit)) return 0;
    uint64_t value = 0;
    // The reply is little-endian: 01 followed by seven zero bytes gives 1.
    for (size_t i = 0; i < kReplyBytes; ++i)
        value |= static_cast<uint64_t>(static_cast<unsigned char>(reply[i])) << (8 * i);
    return static_cast<LRESULT>(value);
}

bool ForwardArgsToRunningInstance(const std::vector<std::wstring>& args) {
    return InstanceClient(DefaultChannelPlace()).ForwardArguments(args);
}

}  // namespace pressa::app
