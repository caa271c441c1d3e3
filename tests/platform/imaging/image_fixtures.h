#pragma once
// Pictures made at test time with libvips (and, for the formats libvips cannot write, with
// the imaging layer itself), plus a decoder-independent look at written files.
#include <cstdint>
#include <filesystem>
#include <string>

namespace pressa::test {

// Initialises the imaging library once, with its temporary files in the test data folder.
void InitImaging();

enum class Fixture {
    Jpeg,         // 96 x 64 colour photo-like noise
    PngAlpha,     // 96 x 64 RGBA, left half fully transparent
    Bmp,          // 96 x 64
    Webp,         // 96 x 64
    Tiff,         // 96 x 64
    Gif,          // 96 x 64, two frames of different size bands
    CmykJpeg,     // 96 x 64 CMYK
    Png16,        // 96 x 64 16-bit RGB
    RotatedJpeg,  // stored 96 x 64 with EXIF orientation 6 (shown 64 x 96)
    Truncated,    // a JPEG cut after its first half
    TextAsJpg,    // plain text named .jpg
    // Formats that are read but never written here, made with the real libraries:
    Dng,   // 64 x 48 linear (demosaiced) camera RAW
    Heic,  // 96 x 64
    Svg,   // 40 x 30
    Avs,   // 96 x 64, ImageMagick
    Cals,  // 96 x 64, ImageMagick
    Ico,   // 32 x 32, ImageMagick
    Cur,   // 32 x 32, ImageMagick
    Emf,   // 40 x 30 enhanced metafile: one filled rectangle
    Mpc,   // 96 x 64 persistent cache: the file and its ".cache" beside it
    Mat,   // 40 x 30 MATLAB level-5 file holding one 8-bit matrix
};

// Writes the fixture to path (its extension is up to the caller).
void MakeFixture(Fixture kind, const std::filesystem::path& path);

// A noisy colour JPEG of the given size (big for its pixel count, so quality matters).
void MakeNoiseJpeg(const std::filesystem::path& path, int width, int height, int quality = 90);

struct Decoded {
    bool ok = false;
    std::string loader;  // libvips loader that took the file, e.g. "jpegload", "magickload"
    int width = 0, height = 0, bands = 0;
    int format = 0;  // VipsBandFormat
    int interpretation = 0;
    bool palette = false;
    double pixel[4] = {0, 0, 0, 0};  // pixel (0, 0)
};

// Decodes a written file with libvips' own loader selection (ImageMagick for the long tail).
Decoded DecodeFile(const std::filesystem::path& path);

}  // namespace pressa::test
