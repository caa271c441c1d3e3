#pragma once
// Output formats: which names can be written, how a picture is turned into what each
// format stores, and the encoders.
#include <string>

#include "platform/imaging/vips_util.h"

namespace pressa::imaging {

enum class OutKind { Jpeg, Png, Webp, Tiff, Magick };

struct OutFormat {
    std::string name;  // upper-case name as asked for, e.g. "JPG", "PNG8"
    OutKind kind = OutKind::Jpeg;
    int pngVariant = 0;  // PNG: 0 (as the source), 8, 24, 32, 48, 64
    bool pyramid = false;
    std::string coder;  // ImageMagick coder for OutKind::Magick
    // Whether a lower quality gives a smaller file: the lossy encoders, and PNG and PNG8,
    // which turn into palette pictures (the other PNG variants fix their pixel layout).
    bool TradesQualityForSize() const {
        return kind == OutKind::Jpeg || kind == OutKind::Webp ||
               (kind == OutKind::Png && (pngVariant == 0 || pngVariant == 8));
    }
};

// Every writable name of the image format table, matched without regard to case.
bool ParseOutFormat(const std::string& name, OutFormat& out, std::string& error);

struct EncodeOptions {
    int quality = 75;      // 1..100
    bool palette = false;  // PNG: quantise to a palette with dithering
};

// Whether a PNG at this quality is quantised to a palette.
bool PngUsesPalette(const OutFormat& f, int quality);

// Colour space, depth, bands and metadata the format stores: JPEG gets 8-bit sRGB or grey
// with alpha flattened onto white; metadata other than the colour profile is dropped.
bool FinaliseForFormat(const VImg& in, const OutFormat& f, const EncodeOptions& opt, VImg& out, std::string& error);

// Encodes into memory, or streams into an open file descriptor.
bool EncodeToBuffer(const VImg& img, const OutFormat& f, const EncodeOptions& opt, std::string& bytes,
                    std::string& error);
bool EncodeToFd(const VImg& img, const OutFormat& f, const EncodeOptions& opt, int fd, std::string& error);

// Writes all bytes to the descriptor.
bool WriteAll(int fd, const std::string& bytes, std::string& error);

}  // namespace pressa::imaging
