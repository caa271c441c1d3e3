#pragma once
// Small address helpers of the online services.
#include <string>
#include <string_view>

namespace pressa::online {

// True for an address that starts with http:// or https:// (any case) and holds no blank
// or control character.
bool IsWebAddress(std::string_view url);
// The same for https:// alone.
bool IsSecureWebAddress(std::string_view url);

// Percent-encodes every byte of a query or form value but the unreserved characters
// (letters, digits, - . _ ~), so that no value can add a field or end one.
std::string EscapeFormValue(std::string_view value);

// `base` and `path` joined by exactly one '/'.
std::string JoinAddress(std::string base, std::string_view path);

}  // namespace pressa::online
