/*
 * Camera RAW support through libraw. MayBeCameraRaw screens the first bytes of a file. OpenRaw
 * then opens the file in a RawHandle, checks that it holds a raw picture and reports the developed
 * size. RawPing stops after that step. RawLoad also checks the pixel limit, develops the picture
 * to 8-bit sRGB with the camera's white balance, and copies libraw's memory image into a libvips
 * picture. The caller's progress callback can cancel the development.
 */
#include "platform/imaging/raw_loader.h"

#include <cstring>

#include <libraw/libraw.h>

#include "platform/imaging/img_convert.h"

namespace pressa::imaging {
namespace {

// Owns one libraw context and closes it when the handle goes out of scope. lr is null when
// libraw_init fails, and OpenRaw reports that as out of memory.
struct RawHandle {
    libraw_data_t* lr = libraw_init(0);
    ~RawHandle() {
        if (lr) libraw_close(lr);
    }
};

// Adapts ProgressFn to libraw's handler, which stops processing when the handler returns non-zero,
// so a false from the callback cancels. An expected count of zero or less is passed as 1, so the
// callback never gets a zero total.
int OnRawProgress(void* data, enum LibRaw_progress, int iteration, int expected) {
    auto* fn = static_cast<const ProgressFn*>(data);
    if (!fn || !*fn) return 0;
    return (*fn)(iteration, expected > 0 ? expected : 1) ? 0 : 1;
}

bool OpenRaw(RawHandle& h, const std::string& path, uint32_t& w, uint32_t& ht, std::string& error) {
    if (!h.lr) {
        error = "out of memory";
        return false;
    }
    // Caps, in megabytes, the memory libraw may take for the raw data.
    h.lr->params.max_raw_memory_mb = 1024;
    int rc = libraw_open_file(h.lr, path.c_str());
    if (rc != LIBRAW_SUCCESS) {
        error = libraw_strerror(rc);
        return false;
    }
    // libraw can open files that hold no raw frame. Refusing them here makes RawPing return false,
    // so ProbeFile tries the other decoders.
    if (h.lr->idata.raw_count == 0 || h.lr->sizes.width == 0 || h.lr->sizes.height == 0) {
        error = "not a camera RAW picture";
        return false;
    }
    w = h.lr->sizes.width;
    ht = h.lr->sizes.height;
    // Example: a 6000 x 4000 frame shot upright reports 4000 x 6000.
    if (h.lr->sizes.flip & 4) std::swap(w, ht);  // turned by 90 degrees when developed
    return true;
}

}  // namespace

// Only cheap byte checks, which accept more than RAW files (any TIFF, for one). A match only means
// RawPing is tried.
bool MayBeCameraRaw(const unsigned char* p, size_t n) {
    if (n >= 4 && ((p[0] == 'I' && p[1] == 'I' && (p[2] == 42 || p[2] == 'R' || p[2] == 'U')) ||
                   (p[0] == 'M' && p[1] == 'M' && (p[3] == 42 || p[2] == 'O'))))
        return true;                                                     // TIFF, ORF, RW2
    if (n >= 14 && std::memcmp(p + 6, "HEAPCCDR", 8) == 0) return true;  // CRW
    if (n >= 4 && std::memcmp(p, "\0MRM", 4) == 0) return true;          // MRW
    if (n >= 8 && std::memcmp(p, "FUJIFILM", 8) == 0) return true;       // RAF
    return false;
}

bool RawPing(const std::string& path, ImgInfo& info, std::string& error) {
    RawHandle h;
    uint32_t w = 0, ht = 0;
    if (!OpenRaw(h, path, w, ht, error)) return false;
    info.width = w;
    info.height = ht;
    info.bands = 3;
    info.hasAlpha = false;
    info.format = "RAW";
    return true;
}

bool RawLoad(const std::string& path, VImg& out, const ProgressFn& progress, std::string& error) {
    RawHandle h;
    uint32_t w = 0, ht = 0;
    if (!OpenRaw(h, path, w, ht, error)) return false;
    // Checked on the developed size before unpacking, so an oversized picture is refused before
    // libraw allocates its buffers. The product is taken in 64 bits.
    if (uint64_t(w) * ht > GetPixelLimit()) {
        error = std::string(kTooLargeText) + ": " + std::to_string(w) + " x " + std::to_string(ht) +
                " pixels exceeds the limit of " + std::to_string(GetPixelLimit() / 1000000) + " megapixels";
        return false;
    }
    // libraw keeps a pointer to the caller's progress, which it only reads; it must outlive
    // libraw_dcraw_process.
    libraw_set_progress_handler(h.lr, OnRawProgress, const_cast<ProgressFn*>(&progress));
    h.lr->params.use_camera_wb = 1;
    h.lr->params.output_bps = 8;
    h.lr->params.output_color = 1;  // sRGB
    int rc = libraw_unpack(h.lr);
    // Development runs only if unpacking succeeded; either failure code goes through
    // libraw_strerror.
    if (rc == LIBRAW_SUCCESS) rc = libraw_dcraw_process(h.lr);
    if (rc != LIBRAW_SUCCESS) {
        error = libraw_strerror(rc);
        return false;
    }
    int errc = 0;
    libraw_processed_image_t* img = libraw_dcraw_make_mem_image(h.lr, &errc);
    if (!img) {
        error = libraw_strerror(errc);
        return false;
    }
    // Only 8-bit bitmaps with 3 or 1 colours fit the single-format picture built below. The memory
    // image is freed on every path out.
    if (img->type != LIBRAW_IMAGE_BITMAP || img->bits != 8 || (img->colors != 3 && img->colors != 1)) {
        libraw_dcraw_clear_mem(img);
        error = "unsupported RAW layout";
        return false;
    }
    // Copies the pixels, so libraw's buffer can be freed right after.
    VImg v(vips_image_new_from_memory_copy(img->data, img->data_size, img->width, img->height, img->colors,
                                           VIPS_FORMAT_UCHAR));
    libraw_dcraw_clear_mem(img);
    if (!v) {
        error = TakeVipsError("cannot build the picture");
        return false;
    }
    out = std::move(v);
    return true;
}

}  // namespace pressa::imaging
