#pragma once
// ImageMagick for the formats libvips has no coder of its own for. Files are handed to
// ImageMagick as memory blobs with an explicit coder, so a file name never selects a coder
// or a special read mode; delegates (external programs) and every coder outside the
// picture formats below are disabled by a security policy set at initialisation.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/imaging/vips_util.h"

struct ImgInfo;

namespace pressa::imaging {

// Progress of a decode or encode; returning false cancels it.
using ProgressFn = std::function<bool(int64_t done, int64_t total)>;

void InitMagick(const std::string& tempFolder);

// The coder for a file ImageMagick should read: by content first, then, for the formats
// it knows without a signature, by the lower-case extension. Empty when none.
std::string DetectMagickCoder(const unsigned char* head, size_t length, const std::string& extLower);

// Header-only read: dimensions and bands.
bool MagickPing(const std::string& path, const std::string& coder, ImgInfo& info, std::string& error);

// Decodes the first frame into a vips image (8- or 16-bit, grey, RGB or CMYK, with alpha
// when the file has it); refuses pictures above the pixel limit before decoding them.
bool MagickLoad(const std::string& path, const std::string& coder, VImg& out, const ProgressFn& progress,
                std::string& error);

// Whether ImageMagick can write the format (and the policy allows it).
bool MagickCanWrite(const std::string& coder);

// Encodes an image (uchar or ushort; 1 to 4 bands: grey, grey+alpha, RGB, RGBA) into the
// format. Evaluating the image runs its pipeline, so progress and cancel apply there too.
bool MagickEncode(const VImg& img, const std::string& coder, int quality, std::string& blob, std::string& error);

}  // namespace pressa::imaging
