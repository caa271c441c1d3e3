/*
 * Tests address schemes by a case-folded prefix plus a scan for blank or control bytes,
 * percent-encodes form values through libcurl, and joins a base and a path with a single slash.
 */
#include "online/web_address.h"

#include <curl/curl.h>

namespace pressa::online {
namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        // Only A to Z are folded, so a byte of 0x80 or above can never equal the ASCII prefix.
        if (c != prefix[i]) return false;  // the prefix is lower case
    }
    return true;
}

bool HasBlankOrControl(std::string_view text) {
    // Bytes are read as unsigned so that UTF-8 bytes above 0x7F pass instead of turning negative
    // and counting as controls.
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7f) return true;
    return false;
}

}  // namespace

bool IsWebAddress(std::string_view url) {
    return (StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://")) && !HasBlankOrControl(url);
}

bool IsSecureWebAddress(std::string_view url) { return StartsWithNoCase(url, "https://") && !HasBlankOrControl(url); }

std::string EscapeFormValue(std::string_view value) {
    if (value.empty()) return {};  // libcurl would take a length of 0 as "up to the NUL"
    char* escaped = curl_easy_escape(nullptr, value.data(), static_cast<int>(value.size()));
    if (!escaped) return {};
    std::string out(escaped);
    curl_free(escaped);
    return out;
}

std::string JoinAddress(std::string base, std::string_view path) {
    while (!base.empty() && base.back() == '/') base.pop_back();
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    return base + "/" + std::string(path);
}

}  // namespace pressa::online
