// The update check's reading of a server answer: any body is read or refused without fault;
// what is taken is a version text and, at most, a web address.
#include <cstdint>
#include <string>

#include "online/update_check.h"
#include "online/version_compare.h"
#include "online/web_address.h"
#include "services/text.h"
#include "tests/fuzz/fuzz_support.h"

using namespace pressa::online;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string body(reinterpret_cast<const char*>(data), size);
    UpdateOutcome outcome;
    outcome.pageUrl = L"left over";
    if (!ReadUpdateAnswer(body, outcome)) return 0;
    FUZZ_CHECK(!outcome.latestVersion.empty() && IsVersionText(outcome.latestVersion), "a version that is none");
    FUZZ_CHECK(outcome.pageUrl.empty() || IsWebAddress(WStringToUtf8(outcome.pageUrl)), "a page that is no address");
    auto order = CompareVersions(outcome.latestVersion, L"1.0.0.1");
    FUZZ_CHECK(order.has_value(), "a taken version does not compare");
    auto self = CompareVersions(outcome.latestVersion, outcome.latestVersion);
    FUZZ_CHECK(self && *self == 0, "a version differs from itself");
    return 0;
}
