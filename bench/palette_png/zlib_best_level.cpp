// Linked into palette_png_bench_before in place of the imaging layer's block compressor: the
// palette PNG data compressed as it was before, in one zlib stream at zlib's best level on
// the calling thread. Everything else of the re-coding is the product's own.
#include <zlib.h>

#include "platform/imaging/deflate_stream.h"

namespace pressa::imaging {

bool CompressZlibStream(std::string_view data, const DeflateSettings&, std::string& out) {
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    std::string zipped(length, '\0');
    if (compress2(reinterpret_cast<Bytef*>(zipped.data()), &length, reinterpret_cast<const Bytef*>(data.data()),
                  static_cast<uLong>(data.size()), Z_BEST_COMPRESSION) != Z_OK)
        return false;
    zipped.resize(length);
    out = std::move(zipped);
    return true;
}

}  // namespace pressa::imaging
