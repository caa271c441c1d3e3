// Conversions and other threads: cancelling from another thread, several runs at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "engine/converter.h"
#include "tests/engine/transcode_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using pressa::test::Clip;
using pressa::test::ClipPath;

// On the first report the worker lets the canceller in and waits until it has cancelled, so
// the cancel lands in the middle of the run whatever the machine's speed.
class CancelOnFirstReport : public IProgressHandler {
public:
    bool OnReadProgress(const std::wstring&, int64_t, int64_t) override {
        Pause();
        ++reads;
        return true;
    }
    bool OnConvertProgress(const std::wstring&, int64_t, int64_t) override {
        Pause();
        ++converts;
        return true;
    }
    void Pause() {
        if (paused_) return;
        paused_ = true;
        started.set_value();
        cancelled.wait();
    }

    std::promise<void> started;
    std::shared_future<void> cancelled;
    int reads = 0;
    int converts = 0;

private:
    bool paused_ = false;
};

struct CancelCase {
    const char* name;
    bool reverse;
    bool merge;
};

class ConverterCancelTest : public ::testing::TestWithParam<CancelCase> {};

TEST_P(ConverterCancelTest, CancelFromAnotherThreadEndsTheRunWithAnError) {
    pressa::test::TempDir dir("pressa-cancel");
    const fs::path out = dir / "partial.mp4";
    const std::string in = ClipPath(Clip::H264AacMp4).string();
    MCConvertParam p;
    p.allowStreamCopy = 0;
    p.videoEncoderOptions["preset"] = "ultrafast";
    p.filter.reverse = GetParam().reverse ? 1 : 0;

    MCConverter converter;
    CancelOnFirstReport handler;
    std::promise<void> cancelled;
    handler.cancelled = cancelled.get_future().share();
    converter.handler = &handler;
    std::thread canceller([&] {
        handler.started.get_future().wait();
        converter.running = 0;
        cancelled.set_value();
    });
    const int ret =
        GetParam().merge ? converter.Merge({in, in}, out.string(), p) : converter.Convert(in, out.string(), p);
    canceller.join();

    EXPECT_EQ(ret, AVERROR_EXIT);
    ASSERT_NE(converter.stateMachine, nullptr);
    EXPECT_EQ(converter.stateMachine->error.code, AVERROR_EXIT);
    // Nothing is forwarded once cancelled, not even the final 100/100.
    EXPECT_EQ(handler.reads + handler.converts, 1);
    // The decoders were told to stop waiting.
    for (const auto& decoder : converter.stateMachine->decoders) {
        if (decoder) {
            EXPECT_EQ(decoder->abortFlag.load(), 1);
        }
    }
    // The run stopped early: the output has no trailer, and the caller can remove it.
    EXPECT_LT(pressa::test::DurationSeconds(out), 0);
    converter.Stop();
    EXPECT_EQ(converter.running, 1);
    EXPECT_TRUE(fs::remove(out));
}

INSTANTIATE_TEST_SUITE_P(Runs, ConverterCancelTest,
                         ::testing::Values(CancelCase{"convert", false, false}, CancelCase{"reverse", true, false},
                                           CancelCase{"merge", false, true}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(ConverterThreadsTest, ConversionsRunSideBySide) {
    // The audio module converts several files at once on its pool's threads.
    pressa::test::TempDir dir("pressa-parallel");
    const std::string in = ClipPath(Clip::Wav).string();
    constexpr int kThreads = 3;
    int results[kThreads] = {};
    std::vector<std::thread> workers;
    for (int i = 0; i < kThreads; ++i) {
        workers.emplace_back([&, i] {
            MCConverter converter;
            MCConvertParam p;
            p.audioBitRateKbps = 128;
            results[i] = converter.Convert(in, (dir / ("out" + std::to_string(i) + ".mp3")).string(), p);
        });
    }
    for (auto& w : workers) w.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(results[i], 0);
        EXPECT_NEAR(pressa::test::DurationSeconds(dir / ("out" + std::to_string(i) + ".mp3")), 1.0, 0.1);
    }
}

}  // namespace
