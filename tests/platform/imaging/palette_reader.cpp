/*
 * Decodes a palette PNG held in memory into a PalettePicture with libpng, and compares two decoded
 * pictures index by index. ReadPalettePng hands libpng a heap ReadState: ReadBytes serves the file
 * from it, and OnError stores libpng's message there and jumps back to the setjmp point, which
 * frees libpng's structs and returns the picture with ok false. After the header, the PLTE and
 * tRNS tables are copied out. libpng is then told to unpack indices to one byte each, and every
 * row pointer is aimed at its slice of the indices vector, so png_read_image fills it directly.
 */
#include "tests/platform/imaging/palette_reader.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <memory>

namespace pressa::test {
namespace {

// What libpng's callbacks reach; kept off the stack of the function that calls setjmp, so
// that nothing it changes is lost when libpng jumps back.
struct ReadState {
    std::string_view bytes;
    // Offset of the next unread byte; it never passes bytes.size().
    size_t pos = 0;
    PalettePicture picture;
    // One pointer a row, each into picture.indices.
    std::vector<png_bytep> rows;
};

void ReadBytes(png_structp png, png_bytep out, size_t length) {
    auto* state = static_cast<ReadState*>(png_get_io_ptr(png));
    // Reads past the end go to png_error, which ends in OnError's longjmp; pos never passes size,
    // so the subtraction cannot wrap.
    if (length > state->bytes.size() - state->pos) png_error(png, "the file ends early");
    std::memcpy(out, state->bytes.data() + state->pos, length);
    state->pos += length;
}

void OnError(png_structp png, png_const_charp message) {
    auto* state = static_cast<ReadState*>(png_get_error_ptr(png));
    // Keeps libpng's text as the reason; a null message gets a fixed one.
    state->picture.error = message ? message : "libpng failed";
    png_longjmp(png, 1);
}

// Warnings are dropped; only errors stop the read.
void OnWarning(png_structp, png_const_charp) {}

}  // namespace

uint64_t PalettePicture::SameIndices(const PalettePicture& other) const {
    if (!ok || !other.ok || indices.size() != other.indices.size()) return 0;
    uint64_t same = 0;
    // A true comparison adds 1, so the sum is the number of equal positions.
    for (size_t i = 0; i < indices.size(); ++i) same += indices[i] == other.indices[i];
    return same;
}

PalettePicture ReadPalettePng(std::string_view bytes) {
    const auto state = std::make_unique<ReadState>();
    state->bytes = bytes;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, state.get(), OnError, OnWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // With no read struct, info stays null, so both failures land here.
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        state->picture.error = "libpng could not start";
        return state->picture;
    }
    // Nonzero only when OnError jumps back, from any libpng call below.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        state->picture.ok = false;
        return state->picture;
    }
    png_set_read_fn(png, state.get(), ReadBytes);
    png_read_info(png, info);
    PalettePicture& p = state->picture;
    // Grey, RGB or any other colour type is refused through the error path.
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE) png_error(png, "not a palette picture");
    p.width = png_get_image_width(png, info);
    p.height = png_get_image_height(png, info);
    p.bitDepth = png_get_bit_depth(png, info);
    png_colorp colours = nullptr;
    int count = 0;
    // The palette string gets three bytes a colour, so 4 colours give 12 bytes.
    if (png_get_PLTE(png, info, &colours, &count) & PNG_INFO_PLTE)
        for (int i = 0; i < count; ++i)
            p.palette += {char(colours[i].red), char(colours[i].green), char(colours[i].blue)};
    png_bytep alpha = nullptr;
    int alphaCount = 0;
    if (png_get_tRNS(png, info, &alpha, &alphaCount, nullptr) & PNG_INFO_tRNS)
        p.transparency.assign(reinterpret_cast<const char*>(alpha), size_t(alphaCount));
    png_set_packing(png);  // one byte an index, whatever the file's depth
    png_read_update_info(png, info);
    // Example: 3 by 2 pixels give 6 bytes, and row 1 starts at index 3.
    p.indices.resize(size_t(p.width) * p.height);
    state->rows.resize(p.height);
    for (uint32_t y = 0; y < p.height; ++y) state->rows[y] = p.indices.data() + size_t(y) * p.width;
    png_read_image(png, state->rows.data());
    // Reads the chunks after the image data, so a file cut short there still fails.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    p.ok = true;
    return p;
}

}  // namespace pressa::test
