/*
 * Derives where the single-instance channel lives and supplies the low-level pieces both ends use:
 * the key from the lock folder's identity, the abstract socket name and address, the number held
 * in the shared block, peer credentials, a connect with a bounded wait, and building and sending a
 * request record. A later instance goes ReadChannelNumber, ChannelSocketName, ConnectAbstract
 * (together ConnectChannel), then SendAll of a built request. The running instance publishes its
 * number with PublishChannelNumber.
 */
#include "app/handover/instance_channel.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <thread>

#include "services/single_instance.h"
#include "services/text.h"

using pressa::services::SingleInstanceLockFolder;

namespace pressa::app {

namespace {

// Least significant byte first: 0x00000102 appends 02 01 00 00.
void PutLe32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// How long a send may wait for a running instance that does not read.
constexpr int kSendLimitSeconds = 5;
// How often a full queue of the running instance is tried again.
constexpr auto kConnectRetry = std::chrono::milliseconds(10);

}  // namespace

std::wstring ChannelPlace::BlockName() const {
    // An empty key gives an empty name, not the bare kChannelBlockName.
    return key.empty() ? std::wstring() : kChannelBlockName + (L"-" + Utf8ToWString(key));
}

ChannelPlace ChannelPlaceFor(const std::string& folder) {
    ChannelPlace place{folder, {}};
    struct stat st {};
    // A folder that is empty or cannot be stat'ed keeps an empty key. This makes the socket name
    // empty, so ConnectAbstract fails at once.
    if (folder.empty() || ::stat(folder.c_str(), &st) != 0) return place;
    char key[64];
    // Effective uid, device and inode in hex. For example, uid 1000, device 0x803 and inode 0x1a2b
    // give "3e8-803-1a2b".
    std::snprintf(key, sizeof key, "%x-%llx-%llx", static_cast<unsigned>(geteuid()),
                  static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino));
    place.key = key;
    return place;
}

ChannelPlace DefaultChannelPlace() { return ChannelPlaceFor(SingleInstanceLockFolder()); }

std::string ChannelSocketName(const ChannelPlace& place, uint32_t number) {
    if (place.key.empty()) return {};
    return "PressaSocket-" + place.key + "-" + std::to_string(number);
}

socklen_t AbstractAddress(const std::string& name, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // sun_path[0] stays zero: the abstract namespace, no file.
    const size_t length = std::min(name.size(), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, name.data(), length);
    // The length counts the family field, the leading zero and the name bytes, with no trailing
    // zero, because in the abstract namespace every byte up to the length belongs to the name.
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

void PublishChannelNumber(CNamedSharedMemory& block, uint32_t number) {
    auto* bytes = static_cast<unsigned char*>(block.Data());
    // Uses the same little-endian layout that ReadChannelNumber reads back, so the block needs at
    // least 4 bytes.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>((number >> (8 * i)) & 0xFF);
}

std::optional<uint32_t> ReadChannelNumber(const ChannelPlace& place) {
    // Opens rather than creates, so only a block the running instance made yields a number.
    CNamedSharedMemory block(place.BlockName(), 4);
    if (!block.Open()) return std::nullopt;
    const auto* bytes = static_cast<const unsigned char*>(block.Data());
    uint32_t number = 0;
    for (int i = 0; i < 4; ++i) number |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    return number;
}

std::optional<PeerCredentials> PeerCredentialsOf(int fd) {
    ucred cred{};
    socklen_t length = sizeof cred;
    // The length check rejects an answer that does not fill ucred.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred) return std::nullopt;
    return PeerCredentials{cred.pid, cred.uid};
}

OwnedFd ConnectAbstract(const std::string& name, std::chrono::steady_clock::time_point deadline) {
    if (name.empty()) return {};
    sockaddr_un address;
    const socklen_t length = AbstractAddress(name, address);
    for (;;) {
        // Non-blocking: a listener whose queue is full answers EAGAIN rather than holding
        // this process without a limit.
        OwnedFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!fd.valid()) return {};
        if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) == 0) {
            // Once connected, blocking mode comes back and each send is bounded by SO_SNDTIMEO of
            // kSendLimitSeconds, so SendAll waits at most 5 s on a reader that is stuck.
            const int flags = fcntl(fd.get(), F_GETFL);
            timeval limit{kSendLimitSeconds, 0};
            if (flags < 0 || fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0 ||
                setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0)
                return {};
            return fd;
        }
        // Any other error, such as no listener under the name, ends the attempt without retrying.
        if (errno != EAGAIN && errno != EINTR) return {};
        if (std::chrono::steady_clock::now() >= deadline) return {};
        std::this_thread::sleep_for(kConnectRetry);
    }
}

OwnedFd ConnectChannel(const ChannelPlace& place, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    const std::optional<uint32_t> number = ReadChannelNumber(place);
    if (!number) return {};
    return ConnectAbstract(ChannelSocketName(place, *number), deadline);
}

std::string BuildChannelRequest(ChannelRequest request, uint32_t dwData, std::string_view data) {
    std::string out(kRequestMagic, sizeof kRequestMagic);
    PutLe32(out, static_cast<uint32_t>(request));
    PutLe32(out, dwData);
    PutLe32(out, static_cast<uint32_t>(data.size()));
    out.append(data);
    return out;
}

bool SendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace pressa::app
