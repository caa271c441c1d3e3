#pragma once
// Camera RAW files (DNG, CR2, CRW, ARW, ORF, PEF, MRW, NEF, ...) through libraw.
#include <string>

#include "platform/imaging/magick_bridge.h"
#include "platform/imaging/vips_util.h"

struct ImgInfo;

namespace pressa::imaging {

// Whether the first bytes look like a container camera RAW files use (TIFF, CRW, MRW,
// ORF, RAF); only then is libraw asked.
bool MayBeCameraRaw(const unsigned char* head, size_t length);

// Header read through libraw; false when libraw does not take the file for a RAW picture.
bool RawPing(const std::string& path, ImgInfo& info, std::string& error);

// Develops the RAW picture to 8-bit sRGB (camera white balance, orientation applied).
bool RawLoad(const std::string& path, VImg& out, const ProgressFn& progress, std::string& error);

}  // namespace pressa::imaging
