#pragma once
// Pieces the GIF and video suites share: paths through UTF-8, the output-folder prompts and
// volumes of a controller, and the messages its manager sends.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "modules/mission/info_item.h"
#include "services/app_messages.h"
#include "services/global_setting.h"
#include "services/output_folder.h"
#include "services/text.h"
#include "tests/modules/mission/fake_sink.h"
#include "tests/support/temp_dir.h"

namespace pressa::test {

// Wide and filesystem paths through UTF-8, whatever the locale.
inline std::wstring WidePath(const std::filesystem::path& p) { return PathFromOs(p.string()); }
inline std::filesystem::path FsPath(const std::wstring& p) { return std::filesystem::path(PathToOs(p)); }

inline size_t FilesIn(const std::filesystem::path& folder) {
    size_t n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::recursive_directory_iterator(folder)) ++n;
    return n;
}

// Answers both output-folder prompts with `accept` and keeps what it was asked.
class Prompts : public IUIShareCustom {
public:
    bool ConfirmUnwritableFolder(std::wstring proposed) override {
        asked.push_back(proposed);
        return accept;
    }
    int ConfirmLowSpaceFolder(std::wstring proposed) override {
        asked.push_back(proposed);
        return accept ? 1 : -1;
    }
    bool accept = false;
    std::vector<std::wstring> asked;
};

// One drive inside the test's folder with `free` bytes, so that proposals never reach the
// real system.
class Volumes : public pressa::services::IVolumeInfo {
public:
    explicit Volumes(std::filesystem::path root) : root_(std::move(root)) {}
    uint64_t FreeBytes(const std::wstring&) const override { return free; }
    std::vector<pressa::services::DriveCandidate> FixedDrives() const override { return {{WidePath(root_), free}}; }
    uint64_t free = uint64_t{1} << 40;

private:
    std::filesystem::path root_;
};

// The manager's messages as the interface thread takes them.
class MissionMessages {
public:
    explicit MissionMessages(FakeMessageSink& sink) : sink_(sink) {}

    SinkMessage Next() {
        auto message = sink_.Next();
        EXPECT_TRUE(message.has_value()) << "no message arrived";
        return message.value_or(SinkMessage{});
    }
    // The per-file message of the record, with its finish state.
    void ExpectFinished(CPInfoItem* item, pressa::mission::FinishState finishState) {
        SinkMessage m = Next();
        EXPECT_EQ(m.msg, WM_MISSION_FINISHED);
        EXPECT_EQ(m.wParam, reinterpret_cast<WPARAM>(item));
        std::lock_guard<std::mutex> lock(item->lock);
        EXPECT_EQ(item->finishState, finishState);
    }
    // The end of the queue.
    void ExpectEnd() {
        SinkMessage m = Next();
        EXPECT_EQ(m.msg, WM_MISSION_FINISHED);
        EXPECT_EQ(m.lParam, 1);
    }

private:
    FakeMessageSink& sink_;
};

// Suites on files that `Files::Make` (TempDir&) makes once per test program. Outputs go into
// `out`, straight: the product sub-folder is off unless a test turns it on.
template <class Files>
class FileSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (fixtures) return;
        sources = new TempDir("pressa-mission-sources");
        fixtures = new Files;
        made = fixtures->Make(*sources);
    }
    static void TearDownTestSuite() {
        delete fixtures;
        delete sources;
        fixtures = nullptr;
        sources = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(made) << "could not make the test files";
        GlobalSetting::Instance().doneCreatDir = false;
    }
    void TearDown() override { GlobalSetting::Instance().doneCreatDir = true; }

    static inline TempDir* sources = nullptr;
    static inline Files* fixtures = nullptr;
    static inline bool made = false;
    TempDir out{"pressa-mission-out"};
};

}  // namespace pressa::test
