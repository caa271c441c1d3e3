#pragma once
// PDF documents made at test time with the gs program.
#include <filesystem>

namespace pressa::test {

// A document of `pages` pages, each with a 256 x 256 noise picture (when `picture`) and a
// line of text. Throws std::runtime_error when gs fails.
void MakePdf(const std::filesystem::path& path, int pages, bool picture = true);

}  // namespace pressa::test
