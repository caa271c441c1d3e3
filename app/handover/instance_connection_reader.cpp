/*
 * Decides from a connection's first bytes whether it carries command-line frames or one request
 * record, and routes every byte accordingly. Feed holds an undecided prefix in head_ until it
 * either departs from the magic, when everything seen is replayed into the frame parser, or
 * matches it whole, after which FeedRequest keeps appending to the same head_ until the header and
 * its declared data are complete. After a finished or rejected request the reader is Done and
 * drops further bytes.
 */
#include "app/handover/instance_connection_reader.h"

namespace pressa::app {

namespace {

uint32_t Le32(std::string_view bytes, size_t at) {
    uint32_t v = 0;
    // Little-endian: bytes 01 02 00 00 at `at` give 0x0201 = 513; FeedRequest only calls this once
    // head_ holds kRequestHeaderBytes.
    for (size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return v;
}

constexpr std::string_view kMagic(kRequestMagic, sizeof kRequestMagic);

}  // namespace

InstanceConnectionReader::Status InstanceConnectionReader::Feed(std::string_view bytes,
                                                                std::vector<std::wstring>& payloads) {
    switch (kind_) {
        case Kind::Done:
            return Status::Drop;
        case Kind::Request:
            return FeedRequest(bytes);
        case Kind::Frames:
            return frames_.Feed(bytes, payloads) == InstanceFrameParser::Status::Ok ? Status::Open : Status::Drop;
        case Kind::Undecided:
            break;
    }
    // The first bytes tell a request from frames: only a request begins with the magic.
    const size_t take = std::min(bytes.size(), kMagic.size() - head_.size());
    head_.append(bytes.substr(0, take));
    if (head_ != kMagic.substr(0, head_.size())) {
        kind_ = Kind::Frames;
        // Moving head_ out lets the recursive call, now in Frames, feed the parser every byte in
        // order; it recurses only once because kind_ is no longer Undecided.
        std::string seen = std::move(head_);
        head_.clear();
        seen.append(bytes.substr(take));
        return Feed(seen, payloads);
    }
    if (head_.size() < kMagic.size()) return Status::Open;
    kind_ = Kind::Request;
    // head_ now holds exactly the magic, so the header offsets FeedRequest reads count from the
    // magic's first byte.
    return FeedRequest(bytes.substr(take));
}

InstanceConnectionReader::Status InstanceConnectionReader::FeedRequest(std::string_view bytes) {
    head_.append(bytes);
    if (head_.size() < kRequestHeaderBytes) return Status::Open;
    const uint32_t kind = Le32(head_, 4);
    const uint32_t size = Le32(head_, 12);
    if ((kind != static_cast<uint32_t>(ChannelRequest::CopyData) &&
         kind != static_cast<uint32_t>(ChannelRequest::Activate)) ||
        size > kMaxRequestData || head_.size() > kRequestHeaderBytes + size) {
        kind_ = Kind::Done;
        return Status::Drop;
    }
    if (head_.size() < kRequestHeaderBytes + size) return Status::Open;
    request_.kind = static_cast<ChannelRequest>(kind);
    request_.dwData = Le32(head_, 8);
    request_.data = head_.substr(kRequestHeaderBytes);
    head_.clear();
    kind_ = Kind::Done;
    return Status::RequestReady;
}

}  // namespace pressa::app
