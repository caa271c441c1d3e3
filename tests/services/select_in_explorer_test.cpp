// Showing an output file: selected by the file manager on the session bus when there is one,
// else its folder opened by xdg-open.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "services/paths.h"
#include "services/text.h"
#include "tests/support/fake_file_manager.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using pressa::test::FakeFileManagerBus;
using pressa::test::ScopedEnv;
using pressa::test::TempDir;

namespace {

std::wstring W(const fs::path& p) { return Utf8ToWString(p.string()); }

std::string UriOf(const fs::path& p) {
    gchar* uri = g_filename_to_uri(p.c_str(), nullptr, nullptr);
    std::string out = uri ? uri : "";
    g_free(uri);
    return out;
}

// A stand-in xdg-open on PATH that writes its arguments to a file once started.
class FolderOpenerStandIn {
public:
    FolderOpenerStandIn()
        : path_("PATH", (bin_.str() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "")).c_str()) {
        auto script = bin_.write(
            "xdg-open", "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"" + (bin_ / "args.tmp").string() + "\"\nmv \"" +
                            (bin_ / "args.tmp").string() + "\" \"" + (bin_ / "args").string() + "\"\n");
        fs::permissions(script, fs::perms::owner_all);
    }
    // What the opener was started with; empty when it has not been started within 10 s.
    std::string WaitForArgs() const {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!fs::exists(bin_ / "args") && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return pressa::test::read_file(bin_ / "args");
    }

private:
    TempDir bin_{"pressa-bin"};
    ScopedEnv path_;
};

TEST(SelectInExplorer, TheFileManagerSelectsAnExistingItem) {
    FakeFileManagerBus bus;
    ASSERT_TRUE(bus.ok());
    TempDir empty;
    ScopedEnv noOpener("PATH", empty.str().c_str());  // the folder road would fail here
    TempDir out;
    auto file = out.write("压缩结果 (1)/photo #1.jpg", "x");
    EXPECT_TRUE(SelectInExplorer(W(file)));
    // A path with "." and ".." reaches the file manager as the file itself.
    EXPECT_TRUE(SelectInExplorer(W(out / "压缩结果 (1)/../压缩结果 (1)/./photo #1.jpg")));
    auto calls = bus.ShowItemsCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], std::vector<std::string>{UriOf(file)});
    EXPECT_EQ(calls[1], calls[0]);
}

TEST(SelectInExplorer, WithoutAFileManagerTheFolderOpens) {
    struct Case {
        const char* what;
        FakeFileManagerBus::FileManager fileManager;
        const char* address;  // in place of the bus's, when set
    };
    const Case cases[] = {
        {"a bus without a file manager", FakeFileManagerBus::FileManager::None, nullptr},
        {"no session bus", FakeFileManagerBus::FileManager::None, "unix:path=/nonexistent/pressa-test-bus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeFileManagerBus bus(c.fileManager);
        ASSERT_TRUE(bus.ok());
        std::unique_ptr<ScopedEnv> address;
        if (c.address) address = std::make_unique<ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", c.address);
        FolderOpenerStandIn opener;
        TempDir out;
        auto file = out.write("结果/a.jpg", "x");
        EXPECT_TRUE(SelectInExplorer(W(file)));
        EXPECT_EQ(opener.WaitForArgs(), "1|" + (out / "结果").string() + "/|");
    }
}

// A file that is gone is not offered to the file manager: its folder opens.
TEST(SelectInExplorer, AMissingItemOpensItsFolder) {
    FakeFileManagerBus bus;
    ASSERT_TRUE(bus.ok());
    FolderOpenerStandIn opener;
    TempDir out;
    EXPECT_TRUE(SelectInExplorer(W(out / "deleted.jpg")));
    EXPECT_EQ(opener.WaitForArgs(), "1|" + out.str() + "/|");
    EXPECT_TRUE(bus.ShowItemsCalls().empty());
}

}  // namespace
