#pragma once
// A later instance's command line on the single-instance channel: the arguments joined by LF,
// between the markers "//||" and "||//", as UTF-16LE code units without byte-order mark or
// terminating zero.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pressa::app {

// The bytes of one frame.
std::string BuildInstanceFrame(const std::vector<std::wstring>& args);
// The arguments a frame's payload holds: the pieces between LFs, empty ones kept.
std::vector<std::wstring> SplitFrameArguments(const std::wstring& payload);

// Reassembles frames from one connection's byte stream, whatever the segments are: a marker
// or a code unit split between segments is joined, text outside frames is dropped. Pure: it
// only looks at the bytes it is fed.
class InstanceFrameParser {
public:
    enum class Status { Ok, Oversized };

    // A whole frame, markers included, may hold this many code units (1 MiB).
    static constexpr size_t kDefaultMaxFrameUnits = 512 * 1024;

    explicit InstanceFrameParser(size_t maxFrameUnits = kDefaultMaxFrameUnits) : maxUnits_(maxFrameUnits) {}

    // Takes the next bytes and appends the payload of every frame they complete. Oversized
    // once a frame is longer than the limit (the payloads before it are still given); the
    // parser then takes nothing more and the connection should be dropped.
    Status Feed(std::string_view bytes, std::vector<std::wstring>& payloads);

    // Code units held back for a frame not yet complete.
    size_t Buffered() const { return units_.size(); }

private:
    void Extract(std::vector<std::wstring>& payloads);

    size_t maxUnits_;
    std::u16string units_;
    std::optional<unsigned char> oddByte_;  // first byte of a code unit split between segments
    size_t endSearchFrom_ = 0;              // a frame has begun and holds no end marker before this unit
    bool oversized_ = false;
};

}  // namespace pressa::app
