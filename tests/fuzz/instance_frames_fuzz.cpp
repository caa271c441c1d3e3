// The single-instance channel's readers on any byte stream cut into any segments: the frame
// parser gives what a plain scan of the whole stream gives, however the stream is split; it
// never holds more than one frame's limit; an oversized frame ends the connection. A
// connection reader stops where the server stops reading, and from there agrees with a reader
// fed the same bytes at once; a request it accepts is exactly the record it was sent.
//
// Input: byte 0 picks the frame limit (small ones, so that oversized frames are met), bytes
// 1-2 seed the segment lengths, the rest is the connection's stream.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/handover/instance_channel.h"
#include "app/handover/instance_connection_reader.h"
#include "app/handover/instance_frame.h"
#include "services/text.h"
#include "tests/fuzz/fuzz_support.h"

using pressa::services::Utf16ToWString;

namespace {

using pressa::app::InstanceConnectionReader;
using pressa::app::InstanceFrameParser;

struct Parsed {
    std::vector<std::wstring> payloads;
    bool oversized = false;
};

// The frames of a whole stream, scanned plainly: a frame begins at the first start marker,
// ends at the first end marker after it, and may hold `limit` code units with its markers;
// the first frame longer than that (complete or not) ends the stream.
Parsed Scan(std::string_view bytes, size_t limit) {
    std::u16string units;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                       (static_cast<unsigned char>(bytes[i + 1]) << 8));
    Parsed out;
    size_t at = 0;
    for (;;) {
        const size_t start = units.find(u"//||", at);
        if (start == std::u16string::npos) return out;
        const size_t end = units.find(u"||//", start + 4);
        const size_t length = end == std::u16string::npos ? units.size() - start : end + 4 - start;
        if (length > limit || (end == std::u16string::npos && length == limit)) {
            out.oversized = true;
            return out;
        }
        if (end == std::u16string::npos) return out;
        out.payloads.push_back(Utf16ToWString(std::u16string_view(units).substr(start + 4, end - start - 4)));
        at = end + 4;
    }
}

// Segment lengths from a small generator: mostly short, sometimes empty, sometimes long.
class Splits {
public:
    explicit Splits(uint32_t seed) : state_(seed * 2654435761u + 1) {
        if (state_ == 0) state_ = 1;  // the one state the generator never leaves
    }
    size_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        switch (state_ % 8) {
            case 0:
                return 0;
            case 1:
                return 1 + (state_ >> 8) % 4096;
            default:
                return 1 + (state_ >> 8) % 9;
        }
    }

private:
    uint32_t state_;
};

// Feeds the parser in segments; checks what holds after every one.
Parsed FeedParser(std::string_view stream, size_t limit, uint32_t seed) {
    InstanceFrameParser parser(limit);
    Parsed out;
    Splits splits(seed);
    size_t at = 0;
    do {
        const size_t n = seed == 0 ? 1 : std::min(splits.Next(), stream.size() - at);
        const size_t before = out.payloads.size();
        const auto status = parser.Feed(stream.substr(at, n), out.payloads);
        at += n;
        if (out.oversized) {
            FUZZ_CHECK(status == InstanceFrameParser::Status::Oversized, "an oversized parser took bytes again");
            FUZZ_CHECK(out.payloads.size() == before, "an oversized parser gave a frame");
        }
        out.oversized = status == InstanceFrameParser::Status::Oversized;
        if (!out.oversized) FUZZ_CHECK(parser.Buffered() < limit, "the parser holds more than a frame's limit");
    } while (at < stream.size());
    return out;
}

struct ReaderRun {
    InstanceConnectionReader::Status status = InstanceConnectionReader::Status::Open;
    std::vector<std::wstring> payloads;
    InstanceConnectionReader::Request request;
    size_t consumed = 0;  // bytes fed before the reader asked for no more
};

// Feeds a connection reader as the server does: segment by segment until it is not Open.
ReaderRun FeedReader(std::string_view stream, size_t limit, uint32_t seed, bool whole) {
    InstanceConnectionReader reader(limit);
    ReaderRun run;
    Splits splits(seed);
    do {
        const size_t n = whole ? stream.size() : std::min(splits.Next(), stream.size() - run.consumed);
        run.status = reader.Feed(stream.substr(run.consumed, n), run.payloads);
        run.consumed += n;
    } while (run.status == InstanceConnectionReader::Status::Open && run.consumed < stream.size());
    if (run.status == InstanceConnectionReader::Status::RequestReady) run.request = reader.GetRequest();
    return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const size_t limit = data[0] == 0xFF ? InstanceFrameParser::kDefaultMaxFrameUnits : 8 + size_t{data[0]} * 2;
    const uint32_t seed = data[1] | (uint32_t{data[2]} << 8);
    const std::string_view stream(reinterpret_cast<const char*>(data) + 3, size - 3);

    const Parsed scanned = Scan(stream, limit);
    for (uint32_t s : {seed + 1, 0u}) {  // 0: byte by byte
        const Parsed fed = FeedParser(stream, limit, s);
        FUZZ_CHECK(fed.payloads == scanned.payloads, "the frames depend on the segments");
        FUZZ_CHECK(fed.oversized == scanned.oversized, "an oversized frame was missed or made up");
    }

    using Status = InstanceConnectionReader::Status;
    const ReaderRun split = FeedReader(stream, limit, seed, false);
    // What the server read up to where it stopped, handed over at once.
    const ReaderRun whole = FeedReader(stream.substr(0, split.consumed), limit, seed, true);
    FUZZ_CHECK(split.status == whole.status, "the reader's verdict depends on the segments");
    FUZZ_CHECK(split.payloads == whole.payloads, "the reader's frames depend on the segments");
    if (split.status == Status::RequestReady) {
        FUZZ_CHECK(split.request.kind == whole.request.kind && split.request.dwData == whole.request.dwData &&
                       split.request.data == whole.request.data,
                   "the request depends on the segments");
        FUZZ_CHECK(split.request.data.size() <= pressa::app::kMaxRequestData, "a request beyond the limit");
        FUZZ_CHECK(pressa::app::BuildChannelRequest(split.request.kind, split.request.dwData, split.request.data) ==
                       stream.substr(0, split.consumed),
                   "the request is not the record that was sent");
        FUZZ_CHECK(split.payloads.empty(), "a request connection gave frames");
    } else if (split.status == Status::Drop) {
        // Nothing after the point of the drop can change it.
        const ReaderRun all = FeedReader(stream, limit, seed, true);
        FUZZ_CHECK(all.status == Status::Drop && all.payloads == split.payloads, "a drop depends on what follows");
    }
    return 0;
}
