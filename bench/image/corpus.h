#pragma once
// The benchmark's pictures: real photographs and wallpapers from Debian's packages, in the
// formats people bring (JPEG and PNG mostly, some WebP, TIFF and BMP).
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

// Folders the default corpus is taken from (mate-backgrounds, gnome-backgrounds).
std::vector<std::filesystem::path> DefaultPictureSources();

// Fills `corpus` with the pictures of `sources`: every JPEG, PNG, WebP, TIFF and BMP
// below them as it is (linked, under a name whose stem is unique); from the default
// sources only a share of the WebP renders, and from two photographs each a TIFF, a BMP
// and a PNG. Needs libvips started. Returns the files, sorted.
std::vector<std::filesystem::path> MakeCorpus(const std::vector<std::filesystem::path>& sources,
                                              const std::filesystem::path& corpus, bool defaultSources);

}  // namespace bench
