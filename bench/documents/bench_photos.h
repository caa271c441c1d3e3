#pragma once
// Photographs for the document benchmarks, made from the pictures of gnome-backgrounds.
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

// The raster pictures shipped by gnome-backgrounds (largest first); empty when it is missing.
std::vector<std::filesystem::path> BackgroundPictures();

// Writes the picture scaled to `width` pixels as a JPEG (or a PNG when the name ends in
// .png), cropped to `crop` of its height when below 1. False when libvips fails.
bool MakePhoto(const std::filesystem::path& source, const std::filesystem::path& target, int width, int quality,
               double crop = 1.0);

}  // namespace bench
