#pragma once
// GIF animations made at test time: FFmpeg renders them, gifsicle narrows their colour tables.
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "modules/mission/info_item.h"
#include "services/global_setting.h"
#include "services/text.h"
#include "tests/engine/media_fixtures.h"
#include "tests/modules/mission/item_ptr.h"
#include "tests/modules/mission/mission_test_support.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace pressa::test {

struct GifHeader {
    int width = -1;
    int height = -1;
    int colourTableEntries = 0;  // global colour table; 0 when there is none
};

inline GifHeader ReadGifHeader(const std::filesystem::path& path) {
    std::string bytes = read_file(path);
    GifHeader h;
    if (bytes.size() < 11 || bytes.compare(0, 3, "GIF") != 0) return h;
    auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    h.width = byte(6) | byte(7) << 8;
    h.height = byte(8) | byte(9) << 8;
    if (byte(10) & 0x80) h.colourTableEntries = 2 << (byte(10) & 7);
    return h;
}

// 64x48, 10 frames, with global colour tables of 256, 128, 64 and 32 entries; one already
// through the mission's own gifsicle command at full size (so gifsicle cannot shrink it); and
// files gifsicle cannot use.
struct GifFixtures {
    std::filesystem::path colours256, colours128, colours64, colours32, optimised;
    std::filesystem::path headerOnly, truncated, junk;

    bool Make(const TempDir& dir) {
        colours256 = dir / "colours256.gif";
        colours128 = dir / "colours128.gif";
        colours64 = dir / "colours64.gif";
        colours32 = dir / "colours32.gif";
        optimised = dir / "optimised.gif";
        auto narrow = [&](int colours, const std::filesystem::path& out) {
            return RunProgram(
                       {"gifsicle", "--colors=" + std::to_string(colours), colours256.string(), "-o", out.string()})
                .Ok();
        };
        bool ok =
            RunFfmpeg({"-f", "lavfi", "-i", "mandelbrot=size=64x48:rate=10", "-frames:v", "10", colours256.string()}) &&
            narrow(128, colours128) && narrow(64, colours64) && narrow(32, colours32) &&
            RunProgram({"gifsicle", "-U", "--resize", "64x48", colours256.string(), "-O3", "-o", optimised.string()})
                .Ok();
        std::string whole = read_file(colours256);
        // A well-formed GIF without a single image: header, screen descriptor, trailer.
        headerOnly = dir.write("header-only.gif", std::string("GIF89a\x40\x00\x30\x00\x00\x00\x00;", 14));
        truncated = dir.write("truncated.gif", whole.substr(0, whole.size() / 3));
        junk = dir.write("junk.gif", "GIF89a but nothing of a picture follows");
        return ok && whole.size() > 1000;
    }
};

// A record of the file, probed as the list would.
inline ItemPtr ProbedItem(const std::filesystem::path& path) {
    ItemPtr item(new CPInfoItem(WidePath(path)));
    item->LoadInfo();
    return item;
}

// A record of a file the probe would refuse (or cannot read), with the facts set by hand.
inline ItemPtr UnprobedItem(const std::filesystem::path& path) {
    ItemPtr item(new CPInfoItem(WidePath(path)));
    item->width = 64;
    item->height = 48;
    item->frameCount = 10;
    item->infoLoaded = true;
    return item;
}

using GifSuite = FileSuite<GifFixtures>;

}  // namespace pressa::test
