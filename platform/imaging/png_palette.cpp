// PNG chunk layout and row filters: the image data is one
// zlib stream over all IDAT chunks, each row a filter byte and the row's samples.
#include "platform/imaging/png_palette.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/imaging/deflate_stream.h"

namespace pressa::imaging {
namespace {

constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);

// Measured on photographs, screenshots and wallpapers (bench/palette_png): level 11 comes
// within 0.1 % of level 12's bytes, 8.6 % below zlib's best level, for 0.77 to 0.86 of level
// 12's processor time, about what zlib's best level takes; level 10 leaves half a percent
// more. Spread over the machine's threads it takes a fraction of zlib's time on the clock.
constexpr int kDeflateLevel = 11;
// Each block starts without the history of the one before; at this size that costs well
// under one percent of the bytes.
constexpr size_t kBlockBytes = size_t(1) << 20;

// Pictures being compressed at the same time share the machine's threads: the Office module
// compresses one picture at a time and gets all of them, the image module's workers split
// them.
std::atomic<int> g_compressing{0};

class ThreadShare {
public:
    ThreadShare() : sharing_(g_compressing.fetch_add(1) + 1) {}
    ~ThreadShare() { g_compressing.fetch_sub(1); }
    ThreadShare(const ThreadShare&) = delete;
    ThreadShare& operator=(const ThreadShare&) = delete;

    int threads() const { return std::max(1, int(std::thread::hardware_concurrency()) / sharing_); }

private:
    int sharing_;
};

uint32_t Be32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void PutBe32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

void AppendChunk(std::string& out, const char* type, std::string_view data) {
    PutBe32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.append(type, 4);
    out.append(data);
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(out.data() + start), static_cast<uInt>(data.size() + 4));
    PutBe32(out, static_cast<uint32_t>(crc));
}

struct Chunk {
    std::string_view type;
    std::string_view data;
};

// Undoes the row filters of 8-bit single-sample rows in place.
bool Unfilter(std::vector<unsigned char>& raw, size_t width, size_t height) {
    const size_t stride = width + 1;
    for (size_t y = 0; y < height; ++y) {
        unsigned char* row = raw.data() + y * stride + 1;
        const unsigned char* up = y > 0 ? raw.data() + (y - 1) * stride + 1 : nullptr;
        const int filter = row[-1];
        for (size_t x = 0; x < width; ++x) {
            const int a = x > 0 ? row[x - 1] : 0;
            const int b = up ? up[x] : 0;
            const int c = up && x > 0 ? up[x - 1] : 0;
            int predicted = 0;
            switch (filter) {
                case 0:
                    break;
                case 1:
                    predicted = a;
                    break;
                case 2:
                    predicted = b;
                    break;
                case 3:
                    predicted = (a + b) / 2;
                    break;
                case 4: {
                    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                    predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                    break;
                }
                default:
                    return false;
            }
            row[x] = static_cast<unsigned char>(row[x] + predicted);
        }
    }
    return true;
}

}  // namespace

bool RecompressPalettePng(std::string_view png, std::string& out) {
    if (png.size() < kSignature.size() || png.substr(0, kSignature.size()) != kSignature) return false;
    std::vector<Chunk> chunks;
    std::string idat;
    size_t pos = kSignature.size();
    while (pos + 12 <= png.size()) {
        const auto* p = reinterpret_cast<const unsigned char*>(png.data() + pos);
        const uint32_t len = Be32(p);
        if (len > png.size() - pos - 12) return false;
        Chunk c{png.substr(pos + 4, 4), png.substr(pos + 8, len)};
        if (c.type == "IDAT") idat.append(c.data);
        chunks.push_back(c);
        pos += 12 + len;
        if (c.type == "IEND") break;
    }
    if (chunks.empty() || chunks.front().type != "IHDR" || chunks.front().data.size() != 13 ||
        chunks.back().type != "IEND" || idat.empty())
        return false;
    const auto* ihdr = reinterpret_cast<const unsigned char*>(chunks.front().data.data());
    const uint32_t width = Be32(ihdr), height = Be32(ihdr + 4);
    // 8-bit palette, standard compression and filtering, not interlaced.
    if (ihdr[8] != 8 || ihdr[9] != 3 || ihdr[10] != 0 || ihdr[11] != 0 || ihdr[12] != 0 || width == 0 || height == 0)
        return false;
    size_t colours = 0;
    for (const Chunk& c : chunks)
        if (c.type == "PLTE") colours = c.data.size() / 3;
    if (colours == 0 || colours > 256) return false;
    const int depth = colours <= 2 ? 1 : colours <= 4 ? 2 : colours <= 16 ? 4 : 8;

    const size_t stride = size_t(width) + 1;
    if (height > (size_t(1) << 31) / stride) return false;
    std::vector<unsigned char> raw(stride * height);
    uLongf rawLen = static_cast<uLongf>(raw.size());
    if (uncompress(raw.data(), &rawLen, reinterpret_cast<const Bytef*>(idat.data()), static_cast<uLong>(idat.size())) !=
            Z_OK ||
        rawLen != raw.size() || !Unfilter(raw, width, height))
        return false;

    const size_t packedStride = (size_t(width) * size_t(depth) + 7) / 8 + 1;
    std::vector<unsigned char> packed(packedStride * height, 0);
    const int perByte = 8 / depth;
    for (size_t y = 0; y < height; ++y) {
        const unsigned char* row = raw.data() + y * stride + 1;
        unsigned char* dst = packed.data() + y * packedStride + 1;  // filter byte 0: none
        for (size_t x = 0; x < width; ++x) {
            if (row[x] >= colours) return false;  // an index past the palette: leave it be
            const int shift = 8 - depth * (int(x % size_t(perByte)) + 1);
            dst[x / size_t(perByte)] = static_cast<unsigned char>(dst[x / size_t(perByte)] | (row[x] << shift));
        }
    }
    std::string zipped;
    {
        const ThreadShare share;
        const DeflateSettings settings{.level = kDeflateLevel, .blockBytes = kBlockBytes, .threads = share.threads()};
        if (!CompressZlibStream(std::string_view(reinterpret_cast<const char*>(packed.data()), packed.size()), settings,
                                zipped))
            return false;
    }
    if (zipped.size() >= idat.size() && depth == 8) {
        out = std::string(png);  // nothing to gain
        return true;
    }

    std::string result(kSignature);
    std::string header(chunks.front().data);
    header[8] = static_cast<char>(depth);
    AppendChunk(result, "IHDR", header);
    bool wroteData = false;
    for (size_t i = 1; i < chunks.size(); ++i) {
        const Chunk& c = chunks[i];
        if (c.type == "IDAT") {
            if (!wroteData) AppendChunk(result, "IDAT", zipped);
            wroteData = true;
            continue;
        }
        AppendChunk(result, std::string(c.type).c_str(), c.data);
    }
    out = std::move(result);
    return true;
}

}  // namespace pressa::imaging
