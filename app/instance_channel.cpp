/*
 * Supplies both ends of the single-instance channel: the socket path derived from the folder and
 * the published number, the number's 32-bit little-endian form in the shared block, the peer
 * credential lookup and a client connection. A later instance reads the number, derives the same
 * path the running instance listens on, connects, then sends a record from BuildChannelRequest
 * through SendAll.
 */
#include "app/instance_channel.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>

#include "services/single_instance.h"

using pressa::services::SingleInstanceLockFolder;

namespace pressa::app {

namespace {

void PutLe32(std::string& out, uint32_t v) {
    // Least significant byte first: 0x01020304 appends 04 03 02 01.
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

bool FillAddress(const std::string& path, sockaddr_un& address) {
    // Zeroing first leaves sun_path terminated, because the check below keeps at least one zero
    // byte after the copied path.
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

}  // namespace

ChannelPlace DefaultChannelPlace() { return ChannelPlace{SingleInstanceLockFolder()}; }

std::string ChannelSocketPath(const std::string& folder, uint32_t number) {
    if (folder.empty()) return {};
    std::string path = folder;
    // A trailing slash is not doubled: "/run/x" and "/run/x/" both give "/run/x/PressaSocket-7".
    if (path.back() != '/') path += '/';
    path += "PressaSocket-" + std::to_string(number);
    sockaddr_un address;
    // FillAddress serves only as a length check here; a path too long for sun_path gives an empty
    // string.
    return FillAddress(path, address) ? path : std::string();
}

void PublishChannelNumber(CNamedSharedMemory& block, uint32_t number) {
    auto* bytes = static_cast<unsigned char*>(block.Data());
    // The same byte order that ReadChannelNumber reassembles.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>((number >> (8 * i)) & 0xFF);
}

std::optional<uint32_t> ReadChannelNumber(const std::wstring& blockName) {
    CNamedSharedMemory block(blockName, 4);
    // Open fails when no instance has created the block.
    if (!block.Open()) return std::nullopt;
    const auto* bytes = static_cast<const unsigned char*>(block.Data());
    uint32_t number = 0;
    for (int i = 0; i < 4; ++i) number |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    return number;
}

std::optional<PeerCredentials> PeerCredentialsOf(int fd) {
    ucred cred{};
    socklen_t length = sizeof cred;
    // A reply of unexpected length is rejected just like a failed call.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred) return std::nullopt;
    return PeerCredentials{cred.pid, cred.uid};
}

OwnedFd ConnectChannel(const ChannelPlace& place) {
    const std::optional<uint32_t> number = ReadChannelNumber(place.blockName);
    if (!number) return {};
    sockaddr_un address;
    if (!FillAddress(ChannelSocketPath(place.folder, *number), address)) return {};
    // SOCK_CLOEXEC keeps the descriptor out of any program this process starts.
    OwnedFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return {};
    if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return {};
    return fd;
}

std::string BuildChannelRequest(ChannelRequest request, uint32_t dwData, std::string_view data) {
    // Magic plus three 32-bit fields make the 16-byte header; 5 data bytes give a 21-byte record.
    std::string out(kRequestMagic, sizeof kRequestMagic);
    PutLe32(out, static_cast<uint32_t>(request));
    PutLe32(out, dwData);
    PutLe32(out, static_cast<uint32_t>(data.size()));
    out.append(data);
    return out;
}

bool SendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
        const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // After a partial send, the remaining bytes go in the next round.
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace pressa::app
