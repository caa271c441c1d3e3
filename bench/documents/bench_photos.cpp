/*
 * Finds the large raster backgrounds that serve as benchmark sources and turns one of them into a
 * scaled, cropped JPEG or PNG with libvips. BackgroundPictures only lists and orders paths.
 * MakePhoto does the image work: it starts libvips on its first call, and if that start fails,
 * that call and every later one return false.
 */
#include "bench/documents/bench_photos.h"

#include <vips/vips.h>

#include <algorithm>

namespace bench {

std::vector<std::filesystem::path> BackgroundPictures() {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    // With the error_code overload, a missing folder sets ec and ends the loop at once, so the
    // result is an empty list rather than an exception.
    for (const auto& e : std::filesystem::directory_iterator("/usr/share/backgrounds/gnome", ec)) {
        const auto ext = e.path().extension().string();
        if ((ext == ".webp" || ext == ".jpg" || ext == ".png") && e.file_size() > 100000) out.push_back(e.path());
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return std::filesystem::file_size(a) > std::filesystem::file_size(b);
    });
    return out;
}

bool MakePhoto(const std::filesystem::path& source, const std::filesystem::path& target, int width, int quality,
               double crop) {
    // The function-local static runs VIPS_INIT only once, on the first call.
    static const bool started = VIPS_INIT("pressa-bench") == 0;
    if (!started) return false;
    VipsImage* in = vips_image_new_from_file(source.c_str(), "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
    if (!in) return false;
    VipsImage* scaled = nullptr;
    VipsImage* flat = nullptr;
    VipsImage* cut = nullptr;
    // The scale is target width over source width, e.g. 1920 to 960 gives 0.5, and the height
    // follows the same factor.
    bool ok = vips_resize(in, &scaled, double(width) / vips_image_get_width(in), nullptr) == 0;
    if (ok && vips_image_hasalpha(scaled)) {
        ok = vips_flatten(scaled, &flat, nullptr) == 0;
    } else if (ok) {
        flat = scaled;
        // The extra reference lets the loop at the end unref scaled and flat separately, even when
        // they are the same image.
        g_object_ref(flat);
    }
    if (ok) {
        // Keeps the top part, e.g. crop 0.5 of 540 rows gives 270; max keeps at least one row for
        // tiny crops.
        const int h = std::max(1, int(vips_image_get_height(flat) * crop));
        ok = vips_crop(flat, &cut, 0, 0, vips_image_get_width(flat), h, nullptr) == 0;
    }
    if (ok) {
        if (target.extension() == ".png") ok = vips_pngsave(cut, target.c_str(), "compression", 6, nullptr) == 0;
        else ok = vips_jpegsave(cut, target.c_str(), "Q", quality, nullptr) == 0;
    }
    for (VipsImage* image : {in, scaled, flat, cut})
        if (image) g_object_unref(image);
    return ok;
}

}  // namespace bench
