#pragma once
// What one connection to the single-instance channel carries, read from its bytes as they
// come: command-line frames, or a single request record (instance_channel.h). Pure: it only
// looks at the bytes it is fed.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/handover/instance_channel.h"
#include "app/handover/instance_frame.h"

namespace pressa::app {

class InstanceConnectionReader {
public:
    enum class Status {
        Open,          // more may come
        RequestReady,  // the request record is complete: Request() holds it
        Drop,          // malformed or oversized: close the connection
    };

    struct Request {
        ChannelRequest kind = ChannelRequest::CopyData;
        uint32_t dwData = 0;
        std::string data;
    };

    explicit InstanceConnectionReader(size_t maxFrameUnits = InstanceFrameParser::kDefaultMaxFrameUnits)
        : frames_(maxFrameUnits) {}

    // Takes the next bytes; the payloads of completed frames are appended. After
    // RequestReady or Drop nothing more is taken.
    Status Feed(std::string_view bytes, std::vector<std::wstring>& payloads);

    const Request& GetRequest() const { return request_; }

private:
    enum class Kind { Undecided, Frames, Request, Done };

    Status FeedRequest(std::string_view bytes);

    Kind kind_ = Kind::Undecided;
    std::string head_;  // bytes seen while undecided, then the request's bytes
    InstanceFrameParser frames_;
    Request request_;
};

}  // namespace pressa::app
