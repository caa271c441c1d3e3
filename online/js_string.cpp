#include "online/js_string.h"

#include <cstdio>

namespace pressa::online {

namespace {

void AppendUnicodeEscape(std::wstring& out, unsigned code) {
    wchar_t buf[8];
    std::swprintf(buf, 8, L"\\u%04X", code);
    out += buf;
}

}  // namespace

std::wstring JsStringLiteral(std::wstring_view text) {
    std::wstring out;
    // The reserve covers the text plus its two quotes; escapes can only make the result longer.
    out.reserve(text.size() + 2);
    out += L'\'';
    for (wchar_t ch : text) {
        const auto code = static_cast<unsigned>(ch);
        switch (ch) {
            case L'\\':
                out += L"\\\\";
                break;
            case L'\'':
                out += L"\\'";
                break;
            case L'"':
                out += L"\\\"";
                break;
            case L'\n':
                out += L"\\n";
                break;
            case L'\r':
                out += L"\\r";
                break;
            case L'\t':
                out += L"\\t";
                break;
            default:
                if (code < 0x20 || code == 0x7F || ch == L'<' || ch == L'>' || code == 0x2028 || code == 0x2029)
                    AppendUnicodeEscape(out, code);
                else if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) out += L'\uFFFD';
                else out += ch;
        }
    }
    out += L'\'';
    return out;
}

}  // namespace pressa::online
