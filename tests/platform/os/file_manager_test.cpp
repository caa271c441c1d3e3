// The file manager over D-Bus, against a private session bus with a stand-in file manager.
#include "platform/os/os_file_manager.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fake_file_manager.h"
#include "tests/support/scoped_env.h"

using pressa::os::ShowItemsInFileManager;
using pressa::test::FakeFileManagerBus;

namespace {

std::string PathOfUri(const std::string& uri) {
    gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
    std::string out = path ? path : "<not a file URI>";
    g_free(path);
    return out;
}

// Each path reaches the file manager as a file URI that names exactly that path, however
// odd its characters.
TEST(FileManagerBus, ShowItemsHandsOverFileUris) {
    FakeFileManagerBus bus;
    ASSERT_TRUE(bus.ok());
    const std::vector<std::string> paths = {"/tmp/out dir/结果 #1.jpg", "/tmp/a%20b/100%.png", "/tmp/x?y=z&w'\"q.txt"};
    ASSERT_TRUE(ShowItemsInFileManager(paths));
    ASSERT_TRUE(ShowItemsInFileManager({paths[0]}));
    auto calls = bus.ShowItemsCalls();
    ASSERT_EQ(calls.size(), 2u);
    ASSERT_EQ(calls[0].size(), paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(calls[0][i].rfind("file:///", 0), 0u) << calls[0][i];
        EXPECT_EQ(PathOfUri(calls[0][i]), paths[i]);
    }
    EXPECT_EQ(calls[1], std::vector<std::string>{calls[0][0]});
}

// No request is made for what cannot be named as a file URI.
TEST(FileManagerBus, RefusesRelativeAndEmptyRequests) {
    FakeFileManagerBus bus;
    ASSERT_TRUE(bus.ok());
    EXPECT_FALSE(ShowItemsInFileManager({}));
    EXPECT_FALSE(ShowItemsInFileManager({"relative/file.txt"}));
    EXPECT_FALSE(ShowItemsInFileManager({"/tmp/ok.txt", "also/relative.txt"}));
    EXPECT_TRUE(bus.ShowItemsCalls().empty());
}

// Every way of not being shown answers false, so that the caller can open the folder instead.
TEST(FileManagerBus, AnswersFalseWhenNobodyShowsTheItems) {
    {
        SCOPED_TRACE("a bus without a file manager");
        FakeFileManagerBus bus(FakeFileManagerBus::FileManager::None);
        ASSERT_TRUE(bus.ok());
        EXPECT_FALSE(ShowItemsInFileManager({"/tmp/a.txt"}));
    }
    {
        SCOPED_TRACE("a file manager that never answers");
        FakeFileManagerBus bus(FakeFileManagerBus::FileManager::Silent);
        ASSERT_TRUE(bus.ok());
        EXPECT_FALSE(ShowItemsInFileManager({"/tmp/a.txt"}, std::chrono::milliseconds(200)));
        EXPECT_EQ(bus.ShowItemsCalls().size(), 1u);
    }
    {
        SCOPED_TRACE("no bus at the address");
        pressa::test::ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/pressa-test-bus");
        EXPECT_FALSE(ShowItemsInFileManager({"/tmp/a.txt"}));
    }
}

}  // namespace
