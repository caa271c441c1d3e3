// Palette PNG re-coding: the written file must show every reader the palette, transparency and
// indices of libvips' own palette file, whatever the palette's size and however the indices
// fall at the rows' ends. libpng, libvips and Pillow read both files.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <vips/vips.h>

#include "platform/imaging/png_palette.h"
#include "tests/platform/imaging/image_fixtures.h"
#include "tests/platform/imaging/palette_reader.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using pressa::imaging::RecompressPalettePng;
using pressa::test::PalettePicture;
using pressa::test::ReadPalettePng;

// A picture of exactly `colours` colours, scattered so that neighbouring pixels and rows
// differ; with `alpha`, the colours take four levels of transparency, fully clear included.
// libvips writes it as a palette PNG with 8-bit indices, at zlib's fastest level: the input
// of the re-coding in the converter.
std::string VipsPalettePng(int colours, int width, int height, bool alpha) {
    const int bands = alpha ? 4 : 3;
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * size_t(bands));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t k = ((uint32_t(x) * 2654435761u) ^ (uint32_t(y) * 40503u + 17u)) % uint32_t(colours);
            uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * size_t(bands)];
            p[0] = uint8_t(k);
            p[1] = uint8_t(k * 7 + 3);
            p[2] = uint8_t(k * 13 + 200);
            if (alpha) p[3] = uint8_t((k % 4) * 85);
        }
    }
    VipsImage* raw = vips_image_new_from_memory(pixels.data(), pixels.size(), width, height, bands, VIPS_FORMAT_UCHAR);
    VipsImage* img = nullptr;
    const bool made = raw && vips_copy(raw, &img, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr) == 0;
    if (raw) g_object_unref(raw);
    if (!made) return {};
    void* data = nullptr;
    size_t length = 0;
    const int rc = vips_pngsave_buffer(img, &data, &length, "palette", TRUE, "Q", 100, "dither", 0.0, "bitdepth", 8,
                                       "compression", 1, nullptr);
    g_object_unref(img);
    if (rc != 0) return {};
    std::string png(static_cast<const char*>(data), length);
    g_free(data);
    return png;
}

// The samples libvips decodes a file to, with the picture's size and bands; empty when it
// cannot.
std::string VipsSamples(const std::string& png) {
    VipsImage* in = vips_image_new_from_buffer(png.data(), png.size(), "", nullptr);
    if (!in) return {};
    size_t length = 0;
    void* mem = vips_image_write_to_memory(in, &length);
    std::string samples;
    if (mem) {
        samples = std::to_string(vips_image_get_width(in)) + "x" + std::to_string(vips_image_get_height(in)) + "x" +
                  std::to_string(vips_image_get_bands(in)) + ":" + std::string(static_cast<const char*>(mem), length);
        g_free(mem);
    }
    g_object_unref(in);
    return samples;
}

// What Pillow reads from each file: its mode, size and a digest of the palette, the
// transparency and the indices, by path. Debian's own interpreter, which has Pillow.
std::map<std::string, std::string> PillowReadings(const std::vector<fs::path>& files) {
    static const char* const kScript = R"(
import hashlib, sys
from PIL import Image
for path in sys.argv[1:]:
    with Image.open(path) as im:
        im.load()
        digest = hashlib.sha256()
        digest.update(bytes(im.getpalette() or []))
        digest.update(repr(im.info.get('transparency')).encode())
        digest.update(im.tobytes())
        print(path, im.mode, im.size[0], im.size[1], digest.hexdigest())
)";
    std::vector<std::string> argv = {"/usr/bin/python3", "-c", kScript};
    for (const fs::path& f : files) argv.push_back(f.string());
    const std::string out = pressa::test::CaptureProgram(argv);
    std::map<std::string, std::string> readings;
    std::istringstream lines(out);
    for (std::string path, rest; lines >> path && std::getline(lines, rest);) readings[path] = rest;
    return readings;
}

class PalettePngTest : public ::testing::Test {
protected:
    void SetUp() override { pressa::test::InitImaging(); }
    pressa::test::TempDir dir{"pressa-palette-png"};
};

TEST_F(PalettePngTest, EveryReaderSeesTheSamePaletteAndIndices) {
    struct Case {
        int colours, width, height;
        bool alpha;
        int depth;  // bits an index takes in the re-coded file
    };
    const Case cases[] = {
        {2, 1, 1, false, 1},         {2, 13, 9, true, 1},  // a row of 13 bits: 3 bits of padding
        {2, 333, 7, false, 1},       {3, 99, 3, true, 2},      {4, 7, 7, false, 2},
        {16, 3, 5, true, 4},         {16, 101, 40, false, 4},  // odd widths: half a byte at every row's end
        {16, 47, 31, true, 4},       {256, 17, 300, false, 8}, {256, 255, 64, true, 8},
        {256, 1500, 1500, false, 8},  // 2.1 MB of indices: several blocks compressed apart
    };
    std::vector<fs::path> files;
    std::vector<std::pair<fs::path, fs::path>> pairs;
    for (const Case& tc : cases) {
        const std::string name = std::to_string(tc.colours) + "-" + std::to_string(tc.width) + "x" +
                                 std::to_string(tc.height) + (tc.alpha ? "-alpha" : "");
        SCOPED_TRACE(name);
        const std::string in = VipsPalettePng(tc.colours, tc.width, tc.height, tc.alpha);
        ASSERT_FALSE(in.empty()) << vips_error_buffer();
        const PalettePicture source = ReadPalettePng(in);
        ASSERT_TRUE(source.ok) << source.error;
        ASSERT_EQ(source.bitDepth, 8);
        ASSERT_EQ(source.transparency.empty(), !tc.alpha);  // the fixture is what the case says

        std::string out;
        ASSERT_TRUE(RecompressPalettePng(in, out));
        const PalettePicture written = ReadPalettePng(out);
        ASSERT_TRUE(written.ok) << written.error;
        EXPECT_EQ(written.bitDepth, tc.depth);
        EXPECT_TRUE(written.SamePixelsAs(source));
        EXPECT_EQ(written.SameIndices(source), uint64_t(tc.width) * uint64_t(tc.height));
        const std::string samples = VipsSamples(out);
        EXPECT_FALSE(samples.empty());
        EXPECT_EQ(samples, VipsSamples(in));

        pairs.emplace_back(dir.write(name + ".in.png", in), dir.write(name + ".out.png", out));
        files.push_back(pairs.back().first);
        files.push_back(pairs.back().second);
    }
    const auto pillow = PillowReadings(files);
    ASSERT_EQ(pillow.size(), files.size()) << "Pillow could not read every file";
    for (const auto& [in, out] : pairs) {
        SCOPED_TRACE(out.filename().string());
        EXPECT_EQ(pillow.at(out.string()).substr(0, 3), " P ");
        EXPECT_EQ(pillow.at(out.string()), pillow.at(in.string()));
    }
}

}  // namespace
