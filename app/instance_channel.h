#pragma once
// The single-instance channel between a later instance and the running one.
//
// The running instance listens on an AF_UNIX stream socket "PressaSocket-<number>" in the
// user's private folder of the single-instance guard, and publishes the number in the shared
// block "PressaSocketSharedMemory" (32 bits, little-endian, at offset 0). Each side checks the
// other's user id (SO_PEERCRED). A connection carries either command-line frames
// (instance_frame.h) or one request record:
//
//   offset  0: 4 bytes  kRequestMagic
//   offset  4: u32 LE   the request (ChannelRequest)
//   offset  8: u32 LE   dwData of the copy-data record (0 for other requests)
//   offset 12: u32 LE   cbData, at most kMaxRequestData
//   offset 16: cbData bytes
//
// which the running instance answers with the handler's result as 8 bytes, little-endian.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/owned_fd.h"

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

// Where the channel is: the folder of its socket and the name of the shared block.
struct ChannelPlace {
    std::string folder;
    std::wstring blockName = kChannelBlockName;
};

// The guard's private folder and the program's block name.
ChannelPlace DefaultChannelPlace();

// The socket's path for a published number; empty when it does not fit a socket address.
std::string ChannelSocketPath(const std::string& folder, uint32_t number);

// Writes the number into a created block (4 bytes or more).
void PublishChannelNumber(CNamedSharedMemory& block, uint32_t number);
// The number the running instance published; none when there is no block.
std::optional<uint32_t> ReadChannelNumber(const std::wstring& blockName);

struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;  // effective user id of the peer when it connected or listened
};
std::optional<PeerCredentials> PeerCredentialsOf(int fd);

// A connected socket to the running instance's channel, or an invalid one.
OwnedFd ConnectChannel(const ChannelPlace& place);

std::string BuildChannelRequest(ChannelRequest request, uint32_t dwData, std::string_view data);

// Writes all bytes (never raising SIGPIPE); false when the connection failed.
bool SendAll(int fd, std::string_view bytes);

}  // namespace pressa::app
