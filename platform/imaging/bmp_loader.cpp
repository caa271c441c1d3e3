// File header (14 bytes) and info header (40, 108 or 124 bytes) as Windows defines them;
// 24-bit rows hold blue, green, red, padded to four bytes, bottom row first unless the
// height is negative.
#include "platform/imaging/bmp_loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/imaging/img_convert.h"

namespace pressa::imaging {
namespace {

// Joins four bytes stored low byte first, as every multi-byte BMP header field is kept; bytes 36
// 00 00 00 give 54, the usual pixel data offset after a 14-byte file header and a 40-byte info
// header.
uint32_t Le32(const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
// Two-byte counterpart of Le32, used for the plane count and the bits per pixel.
uint16_t Le16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }

// Owns one read-only descriptor, so each early return in LoadPlainBmp closes the file; copying is
// deleted so no descriptor is closed twice, and a failed open leaves -1, which get() hands back
// and the destructor skips.
class Fd {
public:
    explicit Fd(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~Fd() {
        if (fd_ >= 0) close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads exactly length bytes at offset, looping over partial reads and retrying on EINTR; end of
// file (pread returns 0) or any other error gives false. pread leaves the file position alone, so
// rows can be read at any offset without a seek.
bool ReadAt(int fd, void* buffer, size_t length, off_t offset) {
    auto* p = static_cast<unsigned char*>(buffer);
    while (length > 0) {
        const ssize_t n = pread(fd, p, length, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        length -= size_t(n);
        offset += n;
    }
    return true;
}

// Runs on the image's "postclose" signal, so the pixel buffer given to vips_image_new_from_memory
// is freed with g_free when that image is closed.
void FreeBuffer(VipsImage*, gpointer buffer) { g_free(buffer); }

}  // namespace

// False with handled still false means "not this loader's kind of file"; handled turns true only
// once the headers are accepted and the file is long enough for every row, and any false after
// that carries a message in error.
bool LoadPlainBmp(const std::string& path, VImg& out, bool& handled, std::string& error) {
    handled = false;
    Fd fd(path);
    if (fd.get() < 0) return false;
    // Sized for the largest info header accepted (124 bytes) after the 14-byte file header; only
    // the first 54 bytes are read until the info size is known.
    unsigned char head[14 + 124] = {};
    struct stat st {};
    if (fstat(fd.get(), &st) != 0 || st.st_size < 14 + 40 || !ReadAt(fd.get(), head, 14 + 40, 0)) return false;
    const unsigned char* info = head + 14;
    const uint32_t infoSize = Le32(info);
    if (head[0] != 'B' || head[1] != 'M' || (infoSize != 40 && infoSize != 108 && infoSize != 124)) return false;
    // The 108- and 124-byte headers are read on from byte 54, where the 40-byte part ended.
    if (infoSize > 40 && !ReadAt(fd.get(), head + 14 + 40, infoSize - 40, 14 + 40)) return false;
    const int32_t width = static_cast<int32_t>(Le32(info + 4));
    const int32_t rawHeight = static_cast<int32_t>(Le32(info + 8));
    const uint32_t dataOffset = Le32(head + 10);
    // Planes 1, 24 bits, no compression; a version 5 header may not embed or link a profile.
    if (Le16(info + 12) != 1 || Le16(info + 14) != 24 || Le32(info + 16) != 0 || width <= 0 || rawHeight == 0 ||
        rawHeight == INT32_MIN)
        return false;
    if (infoSize == 124) {
        const uint32_t csType = Le32(info + 56);
        if (csType == 0x4D424544 /* 'MBED' */ || csType == 0x4C494E4B /* 'LINK' */) return false;
    }
    const bool bottomUp = rawHeight > 0;
    // rawHeight cannot be INT32_MIN here, and the 64-bit widening keeps llabs defined in any case;
    // height -3 gives 3 with top-down rows.
    const uint64_t height = uint64_t(std::llabs(int64_t(rawHeight)));
    // Each file row is padded to a multiple of four bytes: width 5 needs 15 bytes, (15 + 3) / 4 *
    // 4 = 16, so one pad byte.
    const uint64_t rowBytes = (uint64_t(width) * 3 + 3) / 4 * 4;
    // All in 64 bits: the data must start after both headers, and the file must hold every padded
    // row from there.
    if (dataOffset < 14 + infoSize || uint64_t(st.st_size) < dataOffset + rowBytes * height) return false;
    handled = true;
    // Checked before any allocation, in 64 bits, so a huge header fails with a message instead of
    // a large malloc.
    if (uint64_t(width) * height > GetPixelLimit()) {
        error = std::string(kTooLargeText) + ": " + std::to_string(width) + " x " + std::to_string(height) +
                " pixels exceeds the limit of " + std::to_string(GetPixelLimit() / 1000000) + " megapixels";
        return false;
    }
    // In memory rows carry no padding, unlike rowBytes in the file.
    const size_t stride = size_t(width) * 3;
    const size_t size = stride * size_t(height);
    // g_try_malloc answers null instead of aborting, so a failed allocation becomes an error
    // message.
    auto* pixels = static_cast<unsigned char*>(g_try_malloc(size));
    if (!pixels) {
        error = "out of memory";
        return false;
    }
    std::vector<unsigned char> row(rowBytes);
    bool grey = true;
    for (uint64_t y = 0; y < height; ++y) {
        // Output rows run top to bottom; for a bottom-up file of height 3, output row 0 comes from
        // file row 2.
        const uint64_t fileRow = bottomUp ? height - 1 - y : y;
        if (!ReadAt(fd.get(), row.data(), rowBytes, off_t(dataOffset + fileRow * rowBytes))) {
            g_free(pixels);
            error = "cannot read the picture";
            return false;
        }
        unsigned char* dst = pixels + y * stride;
        for (size_t x = 0; x < size_t(width); ++x) {
            // File order is blue, green, red; the output is red, green, blue.
            dst[3 * x] = row[3 * x + 2];
            dst[3 * x + 1] = row[3 * x + 1];
            dst[3 * x + 2] = row[3 * x];
            // Stays true only while every pixel so far has three equal samples.
            grey = grey && row[3 * x] == row[3 * x + 1] && row[3 * x] == row[3 * x + 2];
        }
    }
    int bands = 3;
    if (grey) {  // one band, in place
        // Pixel i's first sample moves to index i; since i is never above 3 * i, no sample is
        // overwritten before it is read (i = 1 reads index 3, writes index 1).
        for (size_t i = 0; i < size_t(width) * size_t(height); ++i) pixels[i] = pixels[3 * i];
        bands = 1;
    }
    // For a grey picture only the first third of the buffer is used; the whole allocation is still
    // freed by FreeBuffer.
    const size_t used = size_t(width) * size_t(height) * size_t(bands);
    VImg raw(vips_image_new_from_memory(pixels, used, width, int(height), bands, VIPS_FORMAT_UCHAR));
    if (!raw) {
        // No postclose hook exists yet, so the buffer is freed here.
        g_free(pixels);
        error = TakeVipsError("cannot build the picture");
        return false;
    }
    // From here the buffer lives and dies with raw, so no later path calls g_free.
    g_signal_connect(raw.get(), "postclose", G_CALLBACK(FreeBuffer), pixels);
    VImg img;
    // The copy only sets the interpretation; img stays tied to raw's pixels, so the buffer is
    // freed only when both are closed.
    if (vips_copy(raw.get(), img.out(), "interpretation", grey ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB,
                  nullptr) != 0) {
        error = TakeVipsError("cannot build the picture");
        return false;
    }
    out = std::move(img);
    return true;
}

}  // namespace pressa::imaging
