// URL coding on any bytes: encoding is idempotent (escapes stay escapes), its output holds
// only what a URL may hold, and decoding never grows the text.
#include <cstdint>
#include <string>
#include <string_view>

#include "services/text.h"
#include "tests/fuzz/fuzz_support.h"

using pressa::services::UrlEncodeMode;

namespace {

bool UrlSafe(const std::string& s, bool component) {
    for (unsigned char c : s) {
        if (c <= 0x20 || c >= 0x7F) return false;
        if (component && (c == '+' || c == '#' || c == ' ')) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    for (UrlEncodeMode mode : {UrlEncodeMode::Component, UrlEncodeMode::WholeUrl}) {
        std::string once = UrlEncode(text, mode);
        FUZZ_CHECK(UrlSafe(once, mode == UrlEncodeMode::Component), once);
        FUZZ_CHECK(UrlEncode(once, mode) == once, "encoding an encoded text changed it");
        FUZZ_CHECK(UrlDecode(once).size() <= once.size(), "decoding grew the text");
    }
    std::string decoded = UrlDecode(text);
    FUZZ_CHECK(decoded.size() <= text.size(), "decoding grew the text");
    (void)IsNonAsciiUtf8(text);
    std::wstring wide = Utf8ToWString(text);
    std::string narrow = WStringToUtf8(wide);
    FUZZ_CHECK(Utf8ToWString(narrow) == wide, "UTF-8 does not survive a round");
    return 0;
}
