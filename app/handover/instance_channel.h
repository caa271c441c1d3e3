#pragma once
// The single-instance channel between a later instance and the running one.
//
// Everything the channel uses is keyed to the folder of the single-instance guard's lock (the
// data folder): its identity (user, device, inode) gives the name of the shared block
// "PressaSocketSharedMemory-<key>" and of the socket, so that instances with different data
// folders never meet. The running instance listens on an AF_UNIX stream socket in the abstract
// namespace, "PressaSocket-<key>-<number>" (its length does not depend on the folder's), and
// publishes the number in the block (32 bits, little-endian, at offset 0). Anyone may connect
// to an abstract socket: each side checks the other's user id (SO_PEERCRED). A connection
// carries either command-line frames
// (instance_frame.h) or one request record:
//
//   offset  0: 4 bytes  kRequestMagic
//   offset  4: u32 LE   the request (ChannelRequest)
//   offset  8: u32 LE   dwData of the copy-data record (0 for other requests)
//   offset 12: u32 LE   cbData, at most kMaxRequestData
//   offset 16: cbData bytes
//
// which the running instance answers with the handler's result as 8 bytes, little-endian.
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/handover/owned_fd.h"

class CNamedSharedMemory;

namespace pressa::app {

inline constexpr wchar_t kChannelBlockName[] = L"PressaSocketSharedMemory";
inline constexpr char kRequestMagic[4] = {'\x7f', 'P', 'R', 'Q'};
inline constexpr size_t kRequestHeaderBytes = 16;
inline constexpr uint32_t kMaxRequestData = 1024 * 1024;
inline constexpr size_t kReplyBytes = 8;

enum class ChannelRequest : uint32_t {
    CopyData = 1,  // a WM_COPYDATA for the main window
    Activate = 2,  // bring the main window to the front
};

// Where the channel is: the folder it is keyed to, and the key drawn from the folder.
struct ChannelPlace {
    std::string folder;
    std::string key;  // empty when the folder cannot be looked at

    std::wstring BlockName() const;
};

// The place of a folder.
ChannelPlace ChannelPlaceFor(const std::string& folder);
// The place of the guard's lock folder.
ChannelPlace DefaultChannelPlace();

// The socket's abstract name (without its leading zero byte) for a published number; empty
// without a key.
std::string ChannelSocketName(const ChannelPlace& place, uint32_t number);

// The address of the abstract socket `name`; answers the address's length.
socklen_t AbstractAddress(const std::string& name, sockaddr_un& address);

// Writes the number into a created block (4 bytes or more).
void PublishChannelNumber(CNamedSharedMemory& block, uint32_t number);
// The number the running instance published; none when there is no block.
std::optional<uint32_t> ReadChannelNumber(const ChannelPlace& place);

struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;  // effective user id of the peer when it connected or listened
};
std::optional<PeerCredentials> PeerCredentialsOf(int fd);

// Connects to the abstract socket `name`, waiting while its queue is full until `deadline`;
// an invalid descriptor when nobody listens there.
OwnedFd ConnectAbstract(const std::string& name, std::chrono::steady_clock::time_point deadline);
// A connected socket to the running instance's channel, or an invalid one. A channel busy
// with other connections is waited for up to `wait`.
OwnedFd ConnectChannel(const ChannelPlace& place, std::chrono::milliseconds wait = std::chrono::milliseconds(3000));

std::string BuildChannelRequest(ChannelRequest request, uint32_t dwData, std::string_view data);

// Writes all bytes (never raising SIGPIPE); false when the connection failed.
bool SendAll(int fd, std::string_view bytes);

}  // namespace pressa::app
