// Palette PNG data compressed in blocks on several threads: the joined stream must be one
// valid zlib stream that zlib's and libpng's own inflaters read back whole, with the same
// bytes whatever the number of threads, also while several pictures are compressed at once.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/imaging/deflate_stream.h"
#include "platform/imaging/png_palette.h"
#include "tests/platform/imaging/palette_reader.h"

namespace {

using pressa::imaging::CompressZlibStream;
using pressa::imaging::DeflateSettings;

// What zlib's inflater makes of a zlib stream (header and adler32 checked); `ok` false when
// it refuses it or it does not end where its data ends.
struct Inflated {
    bool ok = false;
    std::string data;
};

Inflated Inflate(const std::string& zlib, size_t expected) {
    Inflated r;
    r.data.resize(expected + 1);  // one byte more shows a longer result
    uLongf length = uLongf(r.data.size());
    r.ok = uncompress(reinterpret_cast<Bytef*>(r.data.data()), &length, reinterpret_cast<const Bytef*>(zlib.data()),
                      uLong(zlib.size())) == Z_OK;
    r.data.resize(length);
    return r;
}

// Inputs that make libdeflate choose each kind of block: stored (noise), dynamic Huffman
// (few symbols, repeats) and static ones (tiny inputs).
std::string Input(const std::string& kind, size_t size) {
    std::mt19937 random(uint32_t(size) * 31u + uint32_t(kind.size()));
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        if (kind == "noise") s[i] = char(random());
        else if (kind == "few") s[i] = char(random() % 3);
        else if (kind == "runs") s[i] = char((i / 97) % 5);
        else s[i] = i % 4096 < 2048 ? char(random()) : char(i / 300);  // "mixed"
    }
    return s;
}

TEST(DeflateStreamTest, JoinedBlocksInflateToTheirInputWithTheSameBytesOnAnyNumberOfThreads) {
    struct Case {
        const char* kind;
        size_t size;
        size_t blockBytes;
        int level;
    };
    std::vector<Case> cases = {
        {"noise", 0, 1000, 12},      {"noise", 1, 1000, 12},
        {"few", 5, 1, 12},  // a block a byte
        {"noise", 70000, 4096, 9},   {"few", 70000, 4096, 12},
        {"runs", 300000, 65536, 12}, {"mixed", 300000, 50000, 10},
        {"mixed", 300000, 50000, 1}, {"runs", 1'500'000, size_t(1) << 19, 12},  // the blocks of a picture
        {"few", 1000, 0, 6},                                                    // 0: one block
    };
    // Blocks of every length up to 40 bytes end at every bit of their last byte.
    for (size_t blockBytes = 2; blockBytes <= 40; ++blockBytes) cases.push_back({"mixed", 900, blockBytes, 12});
    for (const Case& tc : cases) {
        SCOPED_TRACE(std::string(tc.kind) + " " + std::to_string(tc.size) + " in blocks of " +
                     std::to_string(tc.blockBytes) + " at level " + std::to_string(tc.level));
        const std::string data = Input(tc.kind, tc.size);
        std::string single;
        ASSERT_TRUE(CompressZlibStream(data, {.level = tc.level, .blockBytes = tc.blockBytes, .threads = 1}, single));
        const Inflated back = Inflate(single, data.size());
        ASSERT_TRUE(back.ok);
        EXPECT_TRUE(back.data == data);
        for (const int threads : {2, 3, 8}) {
            std::string parallel = "untouched";
            ASSERT_TRUE(CompressZlibStream(data, {.level = tc.level, .blockBytes = tc.blockBytes, .threads = threads},
                                           parallel));
            EXPECT_TRUE(parallel == single) << threads << " threads";
        }
    }
}

// An 8-bit palette PNG made here (rows unfiltered, zlib's fastest level), as libvips writes
// one; the indices cycle through `colours` in a pattern that changes every row.
std::string HandMadePalettePng(uint32_t width, uint32_t height, int colours, uint32_t seed) {
    auto be32 = [](std::string& out, uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char((v >> shift) & 0xFF));
    };
    auto chunk = [&](std::string& out, const char* type, const std::string& body) {
        be32(out, uint32_t(body.size()));
        const std::string typed = std::string(type, 4) + body;
        out += typed;
        be32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()))));
    };
    std::string header;
    be32(header, width);
    be32(header, height);
    header += std::string("\x08\x03\x00\x00\x00", 5);
    std::string palette, alpha;
    for (int i = 0; i < colours; ++i) {
        palette += {char(i * 3), char(255 - i), char(i * 11)};
        alpha += char(i % 2 ? 255 : i * 5);
    }
    std::string rows;
    std::mt19937 random(seed);
    for (uint32_t y = 0; y < height; ++y) {
        rows += '\0';
        const uint32_t step = random() % 7 + 1;
        for (uint32_t x = 0; x < width; ++x) rows += char(((x / step) + y) % uint32_t(colours));
    }
    std::string idat(compressBound(uLong(rows.size())), '\0');
    uLongf length = uLongf(idat.size());
    compress2(reinterpret_cast<Bytef*>(idat.data()), &length, reinterpret_cast<const Bytef*>(rows.data()),
              uLong(rows.size()), 1);
    idat.resize(length);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    chunk(png, "IHDR", header);
    chunk(png, "PLTE", palette);
    chunk(png, "tRNS", alpha);
    chunk(png, "IDAT", idat);
    chunk(png, "IEND", "");
    return png;
}

// Pictures compressed at the same time share the machine's threads and each gets its own
// valid file: libpng reads back every palette entry and every index.
TEST(DeflateStreamTest, PicturesCompressedAtOnceEachReadBackWhole) {
    struct Picture {
        uint32_t width, height;
        int colours;
    };
    const Picture pictures[] = {{1999, 1201, 200}, {1501, 1500, 16}, {2403, 999, 3},
                                {777, 1500, 130},  {1203, 2011, 2},  {3001, 700, 9}};
    std::vector<std::string> sources, results(std::size(pictures));
    for (size_t i = 0; i < std::size(pictures); ++i)
        sources.push_back(HandMadePalettePng(pictures[i].width, pictures[i].height, pictures[i].colours, uint32_t(i)));
    std::vector<char> done(std::size(pictures), 0);
    {
        std::vector<std::jthread> threads;
        for (size_t i = 0; i < std::size(pictures); ++i)
            threads.emplace_back(
                [&, i] { done[i] = pressa::imaging::RecompressPalettePng(sources[i], results[i]) ? 1 : 0; });
    }
    for (size_t i = 0; i < std::size(pictures); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(done[i]);
        const auto source = pressa::test::ReadPalettePng(sources[i]);
        const auto written = pressa::test::ReadPalettePng(results[i]);
        ASSERT_TRUE(source.ok) << source.error;
        ASSERT_TRUE(written.ok) << written.error;
        EXPECT_TRUE(written.SamePixelsAs(source));
    }
}

}  // namespace
