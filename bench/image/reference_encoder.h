#pragma once
// The image module's JPEG output as it was before entropy coding and metadata were
// tightened: the picture decoded as before (libvips' WebP loader, ImageMagick for BMP),
// turned and finalised, written by libvips with optimised Huffman tables only up to 4
// megapixels and the source's EXIF preview kept.
// The benchmark measures the byte savings against it and checks that the pixels did not move.
#include <cstdint>
#include <filesystem>
#include <string>

namespace bench {

bool EncodeAsBefore(const std::filesystem::path& source, const std::filesystem::path& target, int quality,
                    std::string& error);

// Decodes both files and compares them sample by sample; false with a reason when they
// differ (size, bands or any sample).
// `pixels` gets the picture's pixel count.
bool SamePixels(const std::filesystem::path& a, const std::filesystem::path& b, uint64_t& pixels, std::string& why);

}  // namespace bench
