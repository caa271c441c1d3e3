#pragma once
// An INI settings file: the base of every settings object. The derived class owns the values
// and their defaults; this class owns the file, the current section and the conversions
// between text and numbers.
#include <string>

#include "platform/kit/SString.h"

class CFileIni {
public:
    CFileIni() = default;
    virtual ~CFileIni() = default;

    // Stores the path; when nothing of that name exists, creates the file holding only the
    // UTF-16LE byte-order mark. Answers 1 when the path existed, 0 after creating the file,
    // the errno when it could not be created.
    int SetFile(const std::wstring& file);

    // The stored value, or `def` when the key is missing or its value empty.
    std::wstring GetString(const wchar_t* key, std::wstring def) const;
    SOUI::SStringW GetStringEx(const wchar_t* key, SOUI::SStringW def) const;
    // The leading decimal number of the value (0 when it starts with none), or `def` when
    // the value is missing or empty.
    int GetInt(const wchar_t* key, int def) const;
    // 1 when the stored number is above 0, else 0; `def` unchanged when nothing is stored.
    int GetBool(const wchar_t* key, int def) const;

    // True when the value was stored. Values holding control characters are refused.
    bool WriteInt(const wchar_t* key, int value);
    bool WriteBool(const wchar_t* key, bool value);
    bool WriteString(const wchar_t* key, const wchar_t* value);

    std::wstring path;     // the INI file
    std::wstring section;  // section of the next reads and writes, set by the owner
};
