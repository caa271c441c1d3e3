#pragma once
// A later instance's end of the single-instance channel (instance_channel.h).
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/handover/instance_channel.h"
#include "app/handover/owned_fd.h"
#include "platform/kit/message.h"

namespace pressa::app {

class InstanceClient {
public:
    explicit InstanceClient(ChannelPlace place) : place_(std::move(place)) {}

    // The socket road: sends the command line as one frame to a running instance of this
    // user. True when it was sent; what the running instance does with it is not awaited.
    bool ForwardArguments(const std::vector<std::wstring>& args) const;

    // Looks for the running instance's channel every 100 ms until it answers or `waitMs`
    // has passed, and keeps the connection for one request. Its peer may be of another user:
    // the caller decides from Peer().
    bool Find(uint32_t waitMs);
    const std::optional<PeerCredentials>& Peer() const { return peer_; }

    // One request over the connection Find made (which it uses up). The running instance's
    // result, or 0 when it gave none within `replyLimit`.
    LRESULT SendCopyData(ULONG_PTR dwData, std::string_view data, std::chrono::milliseconds replyLimit);
    bool RequestActivate(std::chrono::milliseconds replyLimit);

private:
    LRESULT Request(ChannelRequest request, uint32_t dwData, std::string_view data,
                    std::chrono::milliseconds replyLimit);

    ChannelPlace place_;
    OwnedFd connection_;
    std::optional<PeerCredentials> peer_;
};

// The socket road on the program's own channel.
bool ForwardArgsToRunningInstance(const std::vector<std::wstring>& args);

}  // namespace pressa::app
