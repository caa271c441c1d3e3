// The update check decides from the online inputs: an https update source, the latest version
// against the running one, and the https download page it offers.
#include "online/update_check.h"

#include <gtest/gtest.h>

#include <string>

#include "services/online_info_file.h"
#include "tests/support/temp_dir.h"

namespace {

using pressa::online::UpdateCheckInputs;
using pressa::online::UpdateOutcome;
using pressa::online::UpdateState;
using pressa::services::COnlineInfoFile;

// Only an https source counts: an empty, http or scheme-less one gives NoSource whatever the
// versions are. An empty or invalid latest version gives UpToDate rather than a failure, and a
// page that is not https is dropped without changing the state.
TEST(CheckUpdate, DecidesFromTheInputsOverASecureSourceOnly) {
    struct Case {
        const char* name;
        const wchar_t* source;
        const wchar_t* latest;
        const wchar_t* current;
        const wchar_t* page;
        UpdateState state;
        const wchar_t* offeredPage;
    } cases[] = {
        // clang-format off
        {"no source",               L"",                  L"256",  L"255", L"https://w.test/", UpdateState::NoSource,   L""},
        {"plain http source",       L"http://u.test/",    L"256",  L"255", L"https://w.test/", UpdateState::NoSource,   L""},
        {"source that is no url",   L"u.test",            L"256",  L"255", L"https://w.test/", UpdateState::NoSource,   L""},
        {"newer",                   L"https://u.test/",   L"256",  L"255", L"https://w.test/", UpdateState::NewVersion, L"https://w.test/"},
        {"newer by number",         L"https://u.test/",   L"1000", L"999", L"https://w.test/", UpdateState::NewVersion, L"https://w.test/"},
        {"same",                    L"https://u.test/",   L"255",  L"255", L"https://w.test/", UpdateState::UpToDate,   L"https://w.test/"},
        {"older",                   L"https://u.test/",   L"3",    L"255", L"https://w.test/", UpdateState::UpToDate,   L"https://w.test/"},
        {"no latest version",       L"https://u.test/",   L"",     L"255", L"https://w.test/", UpdateState::UpToDate,   L"https://w.test/"},
        {"not a version",           L"https://u.test/",   L"2.x",  L"255", L"https://w.test/", UpdateState::UpToDate,   L"https://w.test/"},
        {"plain http page dropped", L"https://u.test/",   L"256",  L"255", L"http://w.test/",  UpdateState::NewVersion, L""},
        {"script page dropped",     L"https://u.test/",   L"256",  L"255", L"javascript:x",    UpdateState::NewVersion, L""},
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateCheckInputs in;
        in.sourceUrl = c.source;
        in.latestVersion = c.latest;
        in.currentVersion = c.current;
        in.pageUrl = c.page;
        for (bool manual : {false, true}) {
            const UpdateOutcome out = CheckUpdate(in, manual);
            EXPECT_EQ(out.state, c.state);
            EXPECT_EQ(out.manual, manual);
            // The latest version is passed through unchanged, even when it is empty or not a
            // version.
            EXPECT_EQ(out.latestVersion, c.latest);
            EXPECT_EQ(out.pageUrl, c.offeredPage);
        }
    }
}

// The cases show that a latest version without a ServiceBase is NoSource, that OfficialSite wins
// over DefaultOfficialSite, and that a ForceUpdate of "yes" does not force.
TEST(CheckUpdate, ReadsItsInputsFromTheOnlineSource) {
    struct Case {
        const char* name;
        std::string ini;
        UpdateState state;
        bool forced;
        const wchar_t* page;
    } cases[] = {
        {"nothing configured", "", UpdateState::NoSource, false, L""},
        {"a latest version alone", "[ONLINE]\nLatestVersion=999\n", UpdateState::NoSource, false, L""},
        {"newer, the program's own site",
         "[ONLINE]\nServiceBase=https://u.test/\nLatestVersion=999\nDefaultOfficialSite=https://own.test/\n",
         UpdateState::NewVersion, false, L"https://own.test/"},
        {"the inputs' site first",
         "[ONLINE]\nServiceBase=https://u.test/\nLatestVersion=999\nOfficialSite=https://named.test/\n"
         "DefaultOfficialSite=https://own.test/\n",
         UpdateState::NewVersion, false, L"https://named.test/"},
        {"forced", "[ONLINE]\nServiceBase=https://u.test/\nLatestVersion=999\n[SERVER]\nForceUpdate=1\n",
         UpdateState::NewVersion, true, L""},
        {"force that is no number",
         "[ONLINE]\nServiceBase=https://u.test/\nLatestVersion=999\n[SERVER]\nForceUpdate=yes\n",
         UpdateState::NewVersion, false, L""},
        {"up to date", "[ONLINE]\nServiceBase=https://u.test/\nLatestVersion=100\n", UpdateState::UpToDate, false, L""},
    };
    pressa::test::TempDir dir("pressa-update-inputs");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The source is built after this case's online.ini is written, so it reads this case's
        // contents.
        COnlineInfoFile source(dir.write("online.ini", c.ini).string());
        const UpdateCheckInputs in = UpdateCheckInputs::FromSource(source);
        const UpdateOutcome out = CheckUpdate(in, true);
        EXPECT_EQ(out.state, c.state);
        EXPECT_EQ(out.forced, c.forced);
        EXPECT_EQ(out.pageUrl, c.page);
    }
}

}  // namespace
