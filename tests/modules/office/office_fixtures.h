#pragma once
// Office packages written at test time: the parts a Word, Excel or PowerPoint file needs to
// pass the package test, plus media files of the caller's choice.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/platform/archive/zip_fixtures.h"

namespace pressa::test {

using MediaFiles = std::vector<std::pair<std::string, std::string>>;  // name in media/, bytes

// typeFolder: "word", "xl" or "ppt". Extra entries are appended as given.
void MakeOfficePackage(const std::filesystem::path& path, const std::string& typeFolder, const MediaFiles& media,
                       const std::vector<ZipEntryDef>& extra = {});

// Pictures made with libvips: a noisy colour JPEG and a PNG with transparency.
std::string NoiseJpegBytes(int width, int height, int quality);
std::string AlphaPngBytes();

}  // namespace pressa::test
