#include "app/handover/instance_frame.h"

#include <algorithm>

#include "services/text.h"

using pressa::services::Utf16ToWString;
using pressa::services::WStringToUtf16le;

namespace pressa::app {

namespace {

constexpr std::u16string_view kStart = u"//||";
constexpr std::u16string_view kEnd = u"||//";

// Length of the longest end of `units` that could be the beginning of a start marker.
size_t PartialStartAtEnd(std::u16string_view units) {
    for (size_t n = std::min(units.size(), kStart.size() - 1); n > 0; --n)
        if (units.substr(units.size() - n) == kStart.substr(0, n)) return n;
    return 0;
}

}  // namespace

std::string BuildInstanceFrame(const std::vector<std::wstring>& args) {
    return WStringToUtf16le(L"//||" + JoinStrings(args, L"\n") + L"||//");
}

std::vector<std::wstring> SplitFrameArguments(const std::wstring& payload) { return SplitString(payload, L"\n"); }

InstanceFrameParser::Status InstanceFrameParser::Feed(std::string_view bytes, std::vector<std::wstring>& payloads) {
    if (oversized_) return Status::Oversized;
    size_t i = 0;
    if (oddByte_ && !bytes.empty()) {
        units_ += static_cast<char16_t>(*oddByte_ | (static_cast<unsigned char>(bytes[0]) << 8));
        oddByte_.reset();
        i = 1;
    }
    for (; i + 1 < bytes.size(); i += 2)
        units_ += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                        (static_cast<unsigned char>(bytes[i + 1]) << 8));
    if (i < bytes.size()) oddByte_ = static_cast<unsigned char>(bytes[i]);
    Extract(payloads);
    return oversized_ ? Status::Oversized : Status::Ok;
}

void InstanceFrameParser::Extract(std::vector<std::wstring>& payloads) {
    for (;;) {
        if (endSearchFrom_ == 0) {
            const size_t start = units_.find(kStart);
            if (start == std::u16string::npos) {
                // Nothing here can become a frame but the beginning of a start marker that the
                // next segment completes.
                units_.erase(0, units_.size() - PartialStartAtEnd(units_));
                return;
            }
            units_.erase(0, start);
            endSearchFrom_ = kStart.size();
        }
        const size_t end = units_.find(kEnd, endSearchFrom_);
        if (end == std::u16string::npos) {
            // The end marker can begin at the last three units at the earliest, so a frame
            // that holds the limit already cannot end within it; the next segment is searched
            // from there on, not from the frame's start again (a frame fed in small pieces
            // would cost the square of its length).
            if (units_.size() >= maxUnits_) oversized_ = true;
            endSearchFrom_ = std::max(kStart.size(), units_.size() - std::min(units_.size(), kEnd.size() - 1));
            return;
        }
        if (end + kEnd.size() > maxUnits_) {
            oversized_ = true;
            return;
        }
        payloads.push_back(Utf16ToWString(std::u16string_view(units_).substr(kStart.size(), end - kStart.size())));
        units_.erase(0, end + kEnd.size());
        endSearchFrom_ = 0;
    }
}

}  // namespace pressa::app
