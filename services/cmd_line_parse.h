#pragma once
// Key/value options such as "/ppid" for starting a helper program, in key order.
#include <map>
#include <string>
#include <vector>

#include "services/unite_base.h"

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
