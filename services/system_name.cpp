/*
 * Reads the running system's name from os-release on first use and keeps it for every later call.
 */
#include "services/system_name.h"

#include <mutex>

#include "platform/os/os_release.h"
#include "services/text.h"

namespace {

struct SystemName {
    std::once_flag once;
    std::wstring name;
    bool known = false;
};
SystemName& Name() {
    static SystemName n;
    return n;
}

}  // namespace

// Concurrent first callers wait for the single read; "unknown" from the os layer marks the name as
// unreadable.
bool GetRtlVersion() {
    SystemName& n = Name();
    std::call_once(n.once, [&] {
        std::string name = pressa::os::OsReleaseName();
        n.known = name != "unknown";
        n.name = Utf8ToWString(name);
    });
    return n.known;
}

std::wstring GetWindowsVersionName() {
    if (!GetRtlVersion()) return L"unknown";
    return Name().name;
}
