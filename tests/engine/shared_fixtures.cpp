/*
 * Makes one MediaFixtures set per process, in its own temporary folder, on the first call; if
 * making it fails, every call records a test failure.
 */
#include <gtest/gtest.h>

#include "tests/engine/media_fixtures.h"
#include "tests/support/temp_dir.h"

namespace pressa::test {

const MediaFixtures& SharedMediaFixtures() {
    static TempDir dir("pressa-engine-media");
    static MediaFixtures files;
    static const bool made = files.Make(dir.path());
    if (!made) ADD_FAILURE() << "ffmpeg could not make the test media";
    return files;
}

}  // namespace pressa::test
