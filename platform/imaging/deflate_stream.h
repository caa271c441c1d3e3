#pragma once
// One zlib stream made by libdeflate from independent blocks that are compressed side by side.
#include <cstddef>
#include <string>
#include <string_view>

namespace pressa::imaging {

struct DeflateSettings {
    int level = 12;                       // libdeflate's level, 1 to 12
    size_t blockBytes = size_t(1) << 20;  // input of one independent block
    int threads = 1;                      // blocks compressed at once, the calling thread included
};

// Compresses `data` as one zlib stream: every block of `blockBytes` input bytes is a deflate
// stream of its own (no history shared across blocks), made final-less and closed on a byte
// boundary with an empty stored block, and the adler32 of the whole input ends the stream.
// Each block is inflated again before it is used, so a block that would not give its input
// back fails the whole call. The bytes depend on the data, the level and the block size only,
// never on the number of threads. False, with `out` untouched, when memory runs out or that
// check fails.
bool CompressZlibStream(std::string_view data, const DeflateSettings& settings, std::string& out);

}  // namespace pressa::imaging
