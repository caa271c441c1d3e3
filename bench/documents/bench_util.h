#pragma once
// Helpers of the document benchmarks: running a peer program, timing, medians, a work folder.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace bench {

using Clock = std::chrono::steady_clock;

// Runs a program (found in PATH) with stdin, stdout and stderr on /dev/null, in `folder`
// when one is given; true when it exits with 0.
inline bool RunCommand(const std::vector<std::string>& args, const std::string& folder = {}) {
    using pressa::test::Output;
    const pressa::test::RunOptions quiet{.out = Output::Null, .err = Output::Null, .inputNull = true, .folder = folder};
    return pressa::test::RunProgram(args, quiet).Ok();
}

template <class F>
double Seconds(F&& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A fresh temporary folder with the given sub-folders, removed with everything in it at the
// end; the data folder is its "data".
class WorkFolder {
public:
    WorkFolder(const char* prefix, std::initializer_list<const char*> subFolders) : dir_(prefix) {
        setenv("PRESSA_DATA_DIR", (dir_ / "data").c_str(), 1);
        std::filesystem::create_directories(dir_ / "data");
        for (const char* sub : subFolders) std::filesystem::create_directories(dir_ / sub);
    }
    const std::filesystem::path& path() const { return dir_.path(); }

private:
    pressa::test::TempDir dir_;
};

}  // namespace bench
