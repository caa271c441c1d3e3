/*
 * A test fixture for whole conversions. Progress records every read, convert and merge report a
 * converter forwards. ConverterTest attaches one to its converter before each run and names
 * outputs inside a temporary folder. Reencode builds parameters that forbid stream copy and use
 * the fastest x264 preset. Machine dereferences the converter's state machine, so call it only
 * after a run has created one.
 */
#pragma once
// A fixture for whole conversions: a converter with a progress recorder and an output folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/converter.h"
#include "engine/engine_text.h"
#include "tests/engine/transcode_fixtures.h"
#include "tests/support/temp_dir.h"

namespace pressa::test {

namespace fs = std::filesystem;

// Records every forwarded report.
class Progress : public IProgressHandler {
public:
    struct Report {
        std::wstring name;
        int64_t done, total;
        bool operator==(const Report& o) const { return name == o.name && done == o.done && total == o.total; }
    };
    bool OnReadProgress(const std::wstring& name, int64_t done, int64_t total) override {
        reads.push_back({name, done, total});
        return true;
    }
    bool OnConvertProgress(const std::wstring& name, int64_t done, int64_t total) override {
        converts.push_back({name, done, total});
        // Unlike read reports, which always answer true, convert reports return answer, so a test
        // can make the handler refuse.
        return answer;
    }
    void OnMergeFile(int32_t index, int32_t state, MCConverter* converter) override {
        merges.emplace_back(index, state);
        // Only the most recent converter passed with a merge report is kept.
        lastConverter = converter;
    }
    std::vector<Report> reads, converts;
    std::vector<std::pair<int, int>> merges;
    MCConverter* lastConverter = nullptr;
    bool answer = true;  // what the convert report answers
};

inline MCConvertParam Reencode() {
    MCConvertParam p;
    p.allowStreamCopy = 0;
    p.videoEncoderOptions["preset"] = "ultrafast";
    return p;
}

class ConverterTest : public ::testing::Test {
protected:
    fs::path Out(const std::string& name) { return dir_ / name; }
    int Run(const fs::path& in, const fs::path& out, const MCConvertParam& p) {
        // The handler is attached again on every run, so tests may replace progress_ in between.
        converter_.handler = &progress_;
        return converter_.Convert(in.string(), out.string(), p);
    }
    const MCStateMachine& Machine() { return *converter_.stateMachine; }

    TempDir dir_{"pressa-convert"};
    MCConverter converter_;
    Progress progress_;
};

}  // namespace pressa::test
