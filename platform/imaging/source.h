#pragma once
// Opening a picture file: the decoder is chosen by content (camera RAW through libraw,
// Windows metafiles rendered through SVG, libvips' own decoders, then ImageMagick), never by
// a coder prefix in the name.
#include <string>

#include "platform/imaging/magick_bridge.h"
#include "platform/imaging/vips_util.h"

struct ImgInfo;

namespace pressa::imaging {

// Fills width, height, bands, alpha and format from the header; fileSize is filled too.
bool PingSource(const std::string& path, ImgInfo& info, std::string& error);

// Opens the picture for decoding. libvips decoders stream (pixels are decoded when the
// image is evaluated); the others decode at once. Refuses pictures above the pixel limit.
bool LoadSource(const std::string& path, VImg& out, std::string& format, const ProgressFn& progress,
                std::string& error);

}  // namespace pressa::imaging
