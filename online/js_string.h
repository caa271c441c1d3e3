#pragma once
// Texts put into a page's script as JavaScript string literals.
#include <string>
#include <string_view>

namespace pressa::online {

// `text` as a single-quoted JavaScript string literal, quotes included. Whatever the text
// holds, the literal ends where it should and reads back as the text: quotes, backslashes,
// line ends (U+2028 and U+2029 too) and other control characters are escaped, and so are '<'
// and '>', so that "</script>" or "<!--" cannot end or comment out a script block. A code
// unit that is no character (a lone surrogate, beyond U+10FFFF) becomes U+FFFD.
std::wstring JsStringLiteral(std::wstring_view text);

}  // namespace pressa::online
