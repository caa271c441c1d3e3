#pragma once
// The common kind of BMP file read without ImageMagick, whose pixel cache would hold four
// 16-bit samples a pixel besides the file and the exported picture.
#include <string>

#include "platform/imaging/vips_util.h"

namespace pressa::imaging {

// Reads an uncompressed 24-bit BMP (Windows 3 or later header, no embedded colour profile)
// row by row straight into an 8-bit picture: RGB, or one grey band when every pixel is grey,
// as the ImageMagick path gives it. `handled` stays false for every other kind of BMP file,
// which is then ImageMagick's.
bool LoadPlainBmp(const std::string& path, VImg& out, bool& handled, std::string& error);

}  // namespace pressa::imaging
