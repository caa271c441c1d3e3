#pragma once
// CUniteBase keeps a last-error and a last-information text for service classes that report
// failures as text; CDebugStr writes trace lines; CCmdLineParse builds command lines.
#include <map>
#include <string>
#include <vector>

class CUniteBase {
public:
    virtual ~CUniteBase() = default;
    virtual void Init() {}
    virtual const std::wstring& GetErrorText() const { return errorText_; }
    virtual void ClearErrorText() { errorText_.clear(); }
    virtual const std::wstring& GetInfoText() const { return infoText_; }
    virtual void ClearInfoText() { infoText_.clear(); }
    virtual const std::wstring& GetError() const { return GetErrorText(); }
    virtual void ClearError() { ClearErrorText(); }
    virtual const std::wstring& GetInfo() const { return GetInfoText(); }
    virtual void ClearInfo() { ClearInfoText(); }

    void SetErrorText(const std::wstring& text) { errorText_ = text; }
    void SetInfoText(const std::wstring& text) { infoText_ = text; }

private:
    std::wstring errorText_;
    std::wstring infoText_;
};

// Trace lines go to stderr while the environment variable PRESSA_TRACE is "1":
// "YYYYMMDD HH-MM-SS.mmm Type:<type>,<text>".
class CDebugStr {
public:
    virtual ~CDebugStr() = default;
    static void Trace(int type, const std::wstring& text);
    // The line Trace writes, without its line end.
    static std::wstring FormatLine(int type, const std::wstring& text);
};

// Key/value options such as "/ppid" for starting a helper program, in key order.
class CCmdLineParse : public CUniteBase {
public:
    void Set(const std::wstring& key, const std::wstring& value);

    // key="value" pairs joined by blanks. Leading and trailing quotes of a value are dropped;
    // a key or value that still holds a quote is refused (false, error text set, `out`
    // emptied), since it would add options of its own.
    bool Build(std::wstring& out);
    // The same options as argument-vector elements "key=value" (UTF-8), for posix_spawn:
    // nothing needs quoting there.
    std::vector<std::string> BuildArgv() const;

private:
    std::map<std::wstring, std::wstring> pairs_;
};
