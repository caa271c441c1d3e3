/*
 * Rebuilds an older JPEG output path so its results can be compared, and checks whether two files
 * decode to the same samples. EncodeAsBefore picks a loader by extension: libvips for WebP,
 * ImageMagick for BMP, the module's general loader otherwise. It then applies the EXIF
 * orientation, finalises the image for JPEG, puts back any embedded JPEG preview and saves with
 * libvips. SamePixels decodes both files fully into memory and compares their geometry, their
 * sample format and then the raw bytes.
 */
#include "bench/image/reference_encoder.h"

#include <vips/vips.h>

#include <cstring>

#include "platform/imaging/magick_bridge.h"
#include "platform/imaging/output_format.h"
#include "platform/imaging/source.h"

namespace bench {
namespace {

using pressa::imaging::VImg;

// The limit is inclusive and counts pixels: 2000x2000 (exactly 4,000,000) still gets optimised
// Huffman tables, but 2001x2000 does not.
constexpr uint64_t kOptimisedUpTo = 4'000'000;  // pixels

}  // namespace

bool EncodeAsBefore(const std::filesystem::path& source, const std::filesystem::path& target, int quality,
                    std::string& error) {
    // WebP and BMP files as the layer read them before it had loaders of its own for them.
    VImg img;
    std::string format;
    const std::string ext = source.extension().string();
    if (ext == ".webp") {
        // With sequential access the pixels can only be read once, from top to bottom, so any
        // rotation below first copies the image into memory.
        img = VImg(vips_image_new_from_file(source.c_str(), "access", VIPS_ACCESS_SEQUENTIAL, nullptr));
        if (!img) {
            error = pressa::imaging::TakeVipsError("cannot read the picture");
            return false;
        }
    } else if (ext == ".bmp") {
        if (!pressa::imaging::MagickLoad(source.string(), "BMP", img, {}, error)) return false;
    } else if (!pressa::imaging::LoadSource(source.string(), img, format, {}, error)) {
        return false;
    }
    // Orientation 1 means upright and is the default. Only values 2 to 8 cause a turn, so a
    // missing, unreadable or out-of-range tag leaves the image as it was loaded.
    int orientation = 1;
    if (vips_image_get_typeof(img.get(), VIPS_META_ORIENTATION) &&
        vips_image_get_int(img.get(), VIPS_META_ORIENTATION, &orientation) == 0 && orientation > 1 &&
        orientation <= 8) {
        // Rotation reads pixels out of order, so the image is fully decoded into memory before
        // vips_autorot runs.
        VImg mem(vips_image_copy_memory(img.get()));
        VImg turned;
        if (!mem || vips_autorot(mem.get(), turned.out(), nullptr) != 0) {
            error = pressa::imaging::TakeVipsError("cannot turn the picture");
            return false;
        }
        img = turned;
    }
    pressa::imaging::OutFormat jpeg;
    pressa::imaging::EncodeOptions opt;
    opt.quality = quality;
    VImg ready;
    // The finalised result in `ready` is what gets saved; `img` is kept only to read the preview
    // below.
    if (!pressa::imaging::ParseOutFormat("JPG", jpeg, error) ||
        !pressa::imaging::FinaliseForFormat(img, jpeg, opt, ready, error))
        return false;
    // The preview the earlier metadata rule let through.
    const void* preview = nullptr;
    size_t previewLength = 0;
    // The preview is read from `img`, the loaded and possibly turned image. It is set on a fresh
    // copy of `ready` so that the finalised image itself is not changed.
    if (vips_image_get_typeof(img.get(), "jpeg-thumbnail-data") &&
        vips_image_get_blob(img.get(), "jpeg-thumbnail-data", &preview, &previewLength) == 0) {
        VImg withPreview;
        if (vips_copy(ready.get(), withPreview.out(), nullptr) != 0) {
            error = pressa::imaging::TakeVipsError("cannot copy the picture");
            return false;
        }
        vips_image_set_blob_copy(withPreview.get(), "jpeg-thumbnail-data", preview, previewLength);
        ready = withPreview;
    }
    // The product is taken in 64 bits so large dimensions cannot overflow. For example, 3000x2000
    // gives 6,000,000, which is above the limit, so that picture is saved without optimised
    // coding.
    const bool optimise = uint64_t(ready.width()) * uint64_t(ready.height()) <= kOptimisedUpTo;
    if (vips_jpegsave(ready.get(), target.c_str(), "Q", quality, "optimize_coding", optimise, nullptr) != 0) {
        error = pressa::imaging::TakeVipsError("cannot write the picture");
        return false;
    }
    return true;
}

// vips_image_copy_memory forces a full decode, so vips_image_get_data returns one contiguous
// buffer. `pixels` is set from the first image once both decode, even if the comparison then
// fails. On a read failure it is left untouched.
bool SamePixels(const std::filesystem::path& a, const std::filesystem::path& b, uint64_t& pixels, std::string& why) {
    VImg images[2];
    const std::filesystem::path* paths[2] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
        VImg loaded(vips_image_new_from_file(paths[i]->c_str(), nullptr));
        if (!loaded) {
            why = pressa::imaging::TakeVipsError("cannot read " + paths[i]->string());
            return false;
        }
        images[i] = VImg(vips_image_copy_memory(loaded.get()));
        if (!images[i]) {
            why = pressa::imaging::TakeVipsError("cannot decode " + paths[i]->string());
            return false;
        }
    }
    pixels = uint64_t(images[0].width()) * uint64_t(images[0].height());
    if (images[0].width() != images[1].width() || images[0].height() != images[1].height() ||
        images[0].bands() != images[1].bands() ||
        vips_image_get_format(images[0].get()) != vips_image_get_format(images[1].get())) {
        why = "the pictures differ in size, bands or sample format";
        return false;
    }
    size_t length[2] = {0, 0};
    const void* data[2] = {vips_image_get_data(images[0].get()), vips_image_get_data(images[1].get())};
    length[0] = VIPS_IMAGE_SIZEOF_IMAGE(images[0].get());
    length[1] = VIPS_IMAGE_SIZEOF_IMAGE(images[1].get());
    // When the header checks pass, the two lengths are equal, so a single memcmp covers every
    // sample.
    if (!data[0] || !data[1] || length[0] != length[1] || std::memcmp(data[0], data[1], length[0]) != 0) {
        why = "the decoded samples differ";
        return false;
    }
    return true;
}

}  // namespace bench
