/*
 * Gives std::wstring the kit's int-indexed operations. Positions are ints, a failed search answers
 * -1, and negative starts or counts are clamped to zero so they never wrap to huge size_t values.
 * Searches, trims and case changes work in place or return SStringW copies, and formatting grows a
 * scratch buffer until vswprintf fits. SStringA adds only the null-tolerant constructor and the
 * length helpers, and SStringT names the wide type.
 */
#pragma once
// The kit's string types. They are standard strings with the kit's familiar operations on
// top, so that kit text and standard text pass to each other without copies of code.
#include <algorithm>
#include <cstdarg>
#include <cwchar>
#include <cwctype>
#include <string>

namespace SOUI {

class SStringW : public std::wstring {
public:
    using std::wstring::wstring;
    SStringW() = default;
    SStringW(const std::wstring& s) : std::wstring(s) {}
    SStringW(std::wstring&& s) noexcept : std::wstring(std::move(s)) {}
    // A null pointer builds an empty string instead of reaching std::wstring's constructor with
    // null.
    SStringW(const wchar_t* s) : std::wstring(s ? s : L"") {}

    int GetLength() const { return static_cast<int>(size()); }
    bool IsEmpty() const { return empty(); }
    void Empty() { clear(); }
    // i must lie in 0..GetLength()-1, since it is cast to size_t and used unchecked; SetAt has the
    // same range.
    wchar_t GetAt(int i) const { return (*this)[static_cast<size_t>(i)]; }
    void SetAt(int i, wchar_t c) { (*this)[static_cast<size_t>(i)] = c; }

    // substr cuts an n beyond the length, so Left(99) of "abc" is "abc"; a negative n gives an
    // empty string.
    SStringW Left(int n) const { return substr(0, static_cast<size_t>(std::max(0, n))); }
    SStringW Right(int n) const {
        // k is clamped to the length so the start never underflows: Right(5) of "abc" has k = 3
        // and starts at 0.
        size_t k = std::min(size(), static_cast<size_t>(std::max(0, n)));
        return substr(size() - k);
    }
    SStringW Mid(int start) const {
        // A start outside the string gives an empty result instead of letting substr throw.
        return start < 0 || static_cast<size_t>(start) >= size() ? SStringW()
                                                                 : SStringW(substr(static_cast<size_t>(start)));
    }
    SStringW Mid(int start, int n) const {
        // A negative start counts from 0, and an n running past the end is cut by substr, so
        // Mid(-2, 10) of "abc" is "abc".
        if (start < 0) start = 0;
        if (static_cast<size_t>(start) >= size() || n <= 0) return {};
        return substr(static_cast<size_t>(start), static_cast<size_t>(n));
    }

    // A negative start searches from 0; a start past the end finds nothing and answers -1.
    int Find(wchar_t c, int start = 0) const { return pos(find(c, static_cast<size_t>(std::max(0, start)))); }
    int Find(const wchar_t* s, int start = 0) const { return pos(find(s, static_cast<size_t>(std::max(0, start)))); }
    int ReverseFind(wchar_t c) const { return pos(rfind(c)); }

    SStringW& MakeLower() {
        for (auto& c : *this) c = static_cast<wchar_t>(std::towlower(c));
        return *this;
    }
    // A lower-case copy (attribute names are compared this way).
    SStringW Lowered() const {
        SStringW t = *this;
        return t.MakeLower();
    }
    SStringW& MakeUpper() {
        for (auto& c : *this) c = static_cast<wchar_t>(std::towupper(c));
        return *this;
    }
    SStringW& TrimLeft(wchar_t c = 0) {
        size_t i = 0;
        while (i < size() && (c ? (*this)[i] == c : std::iswspace((*this)[i]) != 0)) ++i;
        erase(0, i);
        return *this;
    }
    SStringW& TrimRight(wchar_t c = 0) {
        size_t n = size();
        while (n > 0 && (c ? (*this)[n - 1] == c : std::iswspace((*this)[n - 1]) != 0)) --n;
        resize(n);
        return *this;
    }
    // Trims the right end first, so the left erase moves fewer characters.
    SStringW& Trim(wchar_t c = 0) { return TrimRight(c).TrimLeft(c); }

    // Replaces every occurrence; answers how many were replaced.
    int Replace(const wchar_t* from, const wchar_t* to) {
        std::wstring f(from), t(to);
        // An empty pattern would match at every position, so nothing is replaced.
        if (f.empty()) return 0;
        int count = 0;
        // The search resumes after the inserted text, so replacement text is never rescanned:
        // replacing "a" with "aa" in "aa" gives "aaaa" with a count of 2, not an endless loop.
        for (size_t p = find(f); p != npos; p = find(f, p + t.size())) {
            replace(p, f.size(), t);
            ++count;
        }
        return count;
    }
    int Replace(wchar_t from, wchar_t to) {
        int count = 0;
        for (auto& c : *this)
            if (c == from) {
                c = to;
                ++count;
            }
        return count;
    }
    int Insert(int at, const wchar_t* s) {
        insert(std::min(size(), static_cast<size_t>(std::max(0, at))), s);
        return GetLength();
    }
    int Delete(int at, int n = 1) {
        if (at >= 0 && static_cast<size_t>(at) < size() && n > 0)
            erase(static_cast<size_t>(at), static_cast<size_t>(n));
        return GetLength();
    }

    int Compare(const wchar_t* s) const { return std::wcscmp(c_str(), s); }
    int CompareNoCase(const wchar_t* s) const { return ::wcscasecmp(c_str(), s); }
    // rfind limited to position 0 only tests for a match at the very start.
    bool StartsWith(const wchar_t* s) const { return rfind(s, 0) == 0; }
    bool EndsWith(const std::wstring& s) const {
        return size() >= s.size() && compare(size() - s.size(), s.size(), s) == 0;
    }

    // printf-style formatting (glibc wide format rules: %ls for wide text).
    SStringW& Format(const wchar_t* fmt, ...) {
        va_list ap;
        va_start(ap, fmt);
        assign(vformat(fmt, ap));
        va_end(ap);
        return *this;
    }
    SStringW& AppendFormat(const wchar_t* fmt, ...) {
        va_list ap;
        va_start(ap, fmt);
        append(vformat(fmt, ap));
        va_end(ap);
        return *this;
    }
    static std::wstring vformat(const wchar_t* fmt, va_list ap) {
        std::wstring buf(256, L'\0');
        // vswprintf answers a negative value, not the needed length, when the output does not fit,
        // so the buffer doubles and the format is retried. A 300-character result fails at 256,
        // then fits at 512 and is cut to 300.
        for (;;) {
            va_list cp;
            // Each attempt needs its own copy, because vswprintf consumes the arguments it reads.
            va_copy(cp, ap);
            int n = std::vswprintf(buf.data(), buf.size(), fmt, cp);
            va_end(cp);
            // n must stay below the buffer size to leave room for the terminating null.
            if (n >= 0 && static_cast<size_t>(n) < buf.size()) {
                buf.resize(static_cast<size_t>(n));
                return buf;
            }
            if (buf.size() > (1u << 24)) return {};  // a format that can never fit
            buf.resize(buf.size() * 2);
        }
    }

private:
    // Maps npos to -1.
    static int pos(size_t p) { return p == npos ? -1 : static_cast<int>(p); }
};

class SStringA : public std::string {
public:
    using std::string::string;
    SStringA() = default;
    SStringA(const std::string& s) : std::string(s) {}
    SStringA(std::string&& s) noexcept : std::string(std::move(s)) {}
    SStringA(const char* s) : std::string(s ? s : "") {}
    int GetLength() const { return static_cast<int>(size()); }
    bool IsEmpty() const { return empty(); }
    void Empty() { clear(); }
};

using SStringT = SStringW;

}  // namespace SOUI
