#pragma once
// Lossless rewrites of a JPEG stream as libjpeg writes it: Huffman tables built for the
// picture's own symbols, and the colour profile as the only marker besides the picture.
#include <cstddef>
#include <string>
#include <string_view>

namespace pressa::imaging {

// Re-codes a sequential, Huffman-coded JPEG (one scan, no restart interval) with optimal
// Huffman tables for its own symbols: the same coefficients, hence the same pixels, in fewer
// bytes. Works on the coded stream alone, so it needs no memory for the coefficients of the
// whole picture, which libjpeg's own optimisation holds. False, with `out` untouched, for
// any other kind of stream or a damaged one.
bool OptimiseJpegHuffman(std::string_view jpeg, std::string& out);

// Puts an ICC profile right after the start-of-image marker, over as many APP2 markers as
// it needs. False when `jpeg` does not begin with one or the profile is empty or too big.
bool InsertJpegIccProfile(std::string& jpeg, const void* profile, size_t length);

}  // namespace pressa::imaging
