#pragma once
// Trace lines go to stderr while the environment variable PRESSA_TRACE is "1":
// "YYYYMMDD HH-MM-SS.mmm Type:<type>,<text>".
#include <string>

class CDebugStr {
public:
    virtual ~CDebugStr() = default;
    static void Trace(int type, const std::wstring& text);
    // The line Trace writes, without its line end.
    static std::wstring FormatLine(int type, const std::wstring& text);
};
