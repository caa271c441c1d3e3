#pragma once
// PDF documents made at test time with the gs program, and one written by hand.
#include <filesystem>

namespace pressa::test {

enum class PdfPicture {
    None,
    Noise,    // a 256 x 256 noise picture per page, at about 46 dpi
    HighRes,  // a 512 x 512 noise picture per page at about 370 dpi: shrinks a lot when downsampled
};

// A document of `pages` pages, each with a line of text and the picture. Throws
// std::runtime_error when gs fails.
void MakePdf(const std::filesystem::path& path, int pages, PdfPicture picture = PdfPicture::Noise);

// The smallest valid one-page document (a few hundred bytes), which every rewrite makes larger.
void MakeTinyPdf(const std::filesystem::path& path);

}  // namespace pressa::test
