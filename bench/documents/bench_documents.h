#pragma once
// The documents of the document benchmarks, made from gnome-backgrounds' photographs.
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

// One picture of a package: `source` scaled to `width` pixels and cropped to `crop` of its
// height, stored as word/media/NAME (or ppt/media/NAME): a PNG when NAME ends in .png, else
// a JPEG at `quality`.
struct PackagePicture {
    std::filesystem::path source;
    std::string name;
    int width = 0;
    int quality = 90;
    double crop = 1.0;
};

// A .docx (word) or .pptx package holding the pictures, packed by the zip command the way
// office programs do: text deflated, pictures stored. `work` holds the package's tree while
// it is made.
bool MakePackage(const std::filesystem::path& work, const std::filesystem::path& target, bool word,
                 const std::vector<PackagePicture>& pictures);

// A .docx (word) or .pptx package with `count` photographs (every fifth a PNG), packed by the
// zip command the way office programs do: text deflated, pictures stored. `work` holds the
// package's tree while it is made.
bool MakeBenchPackage(const std::filesystem::path& work, const std::filesystem::path& target, bool word, int count,
                      const std::vector<std::filesystem::path>& pictures, int seed);

// A document of four photographs, one per page, made with gs's viewjpeg.ps; the photographs
// are written into `work`.
bool MakePhotoPdf(const std::filesystem::path& work, const std::vector<std::filesystem::path>& pictures, int index,
                  const std::filesystem::path& pdf);

}  // namespace bench
