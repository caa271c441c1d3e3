#pragma once
// A palette PNG as libpng reads it: its colours, their transparency and one index a pixel.
// For the tests and the palette PNG benchmark, which compare two codings of one picture.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pressa::test {

struct PalettePicture {
    bool ok = false;
    std::string error;  // why it could not be read
    uint32_t width = 0, height = 0;
    int bitDepth = 0;              // bits an index takes in the file
    std::string palette;           // PLTE: red, green, blue of every colour
    std::string transparency;      // tRNS: an alpha a colour, for the first colours or none
    std::vector<uint8_t> indices;  // one a pixel, rows top first

    // Same colours, same transparency, same index at every pixel.
    bool SamePixelsAs(const PalettePicture& other) const {
        return ok && other.ok && width == other.width && height == other.height && palette == other.palette &&
               transparency == other.transparency && indices == other.indices;
    }
    // How many pixels have the same index in both (0 when the sizes differ).
    uint64_t SameIndices(const PalettePicture& other) const;
};

// Reads a PNG of colour type palette with libpng; ok false, with the reason, for anything
// else or a file libpng refuses.
PalettePicture ReadPalettePng(std::string_view bytes);

}  // namespace pressa::test
