#pragma once
// Lossless re-coding of a palette PNG as libvips writes it.
#include <string>
#include <string_view>

namespace pressa::imaging {

// Re-stores the image data of an 8-bit palette PNG (as libvips writes it, any zlib level):
// the indices in 4, 2 or 1 bits each when the palette has 16 colours or fewer, every row
// unfiltered (no row filter does better on palette indices), compressed by libdeflate over
// the machine's threads. The same palette and indices, hence the same pixels; every other
// chunk stays as it is. False, with `out` untouched, for anything else (another colour type,
// interlaced, damaged).
bool RecompressPalettePng(std::string_view png, std::string& out);

}  // namespace pressa::imaging
