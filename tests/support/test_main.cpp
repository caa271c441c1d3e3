// Test main: every test process gets a private data folder, so no test touches the real home.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "tests/support/temp_dir.h"

namespace pressa::test {
namespace {
std::unique_ptr<TempDir> g_data;
}
const std::filesystem::path& data_dir() { return g_data->path(); }
}  // namespace pressa::test

int main(int argc, char** argv) {
    pressa::test::g_data = std::make_unique<pressa::test::TempDir>("pressa-data");
    setenv("PRESSA_DATA_DIR", pressa::test::g_data->str().c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    pressa::test::g_data.reset();
    return rc;
}
