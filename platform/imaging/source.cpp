/*
 * Opens a picture file from outside. ProbeFile reads the first bytes and picks a decoder in a
 * fixed order: camera RAW (confirmed by libraw), then Windows metafiles by their header record,
 * then the libvips loaders in an allow-list, and last an ImageMagick coder. PingSource uses the
 * probe to report size, bands and alpha. LoadSource uses it to decode the pixels, first trying the
 * dedicated still-WebP and plain-BMP decoders and falling back when they decline. Metafiles become
 * SVG, and SVG documents are rendered from memory under a size cap; every loaded picture is
 * checked against the pixel limit.
 */
#include "platform/imaging/source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <map>

#include <emf2svg.h>
#include <webp/decode.h>

#include "platform/imaging/bmp_loader.h"
#include "platform/imaging/img_convert.h"
#include "platform/imaging/raw_loader.h"

namespace pressa::imaging {
namespace {

// libvips decoders used, and the format name each reports. Others (matrix and CSV text,
// raw vips files, PDF, slides) are never used for pictures from outside.
const std::map<std::string, std::string>& VipsLoaders() {
    // The key is the nickname later passed to vips_call. When libvips finds a loader missing from
    // this map, ProbeFile moves on to ImageMagick detection.
    static const std::map<std::string, std::string> loaders = {
        {"jpegload", "JPEG"}, {"pngload", "PNG"},     {"webpload", "WEBP"}, {"tiffload", "TIFF"}, {"heifload", "HEIF"},
        {"jp2kload", "JP2"},  {"openexrload", "EXR"}, {"fitsload", "FITS"}, {"radload", "HDR"},   {"svgload", "SVG"},
        {"ppmload", "PNM"},   {"matload", "MAT"},     {"gifload", "GIF"}};
    return loaders;
}

// How many leading bytes ProbeFile reads; the EMF check needs at least 44 of them.
constexpr size_t kHeadBytes = 4096;
constexpr uint64_t kMaxVectorBytes = 64ULL << 20;  // SVG and EMF documents

enum class Kind { Vips, Magick, Raw, Emf };

// What ProbeFile found. kind picks the path taken in PingSource and LoadSource. loader is set only
// for Vips and Magick, and format is the name reported to callers.
struct Probe {
    Kind kind = Kind::Vips;
    std::string loader;  // vips nickname or ImageMagick coder
    std::string format;
    uint64_t fileSize = 0;
};

// Lower-cased text after the last dot of the last path component. For example, "x.JPG" gives
// "jpg", while "/a.b/c" gives "" because that dot comes before the last slash.
std::string LowerExtension(const std::string& path) {
    auto slash = path.find_last_of('/');
    auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// Directories and devices are refused. size is the whole file's length from fstat, while at most
// 4096 bytes are read in one read, retried on EINTR. A read error or a zero-length file both end
// as "empty file".
bool ReadHead(const std::string& path, std::string& head, uint64_t& size, std::string& error) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open the file: " + std::string(strerror(errno));
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        error = "not a regular file";
        return false;
    }
    size = static_cast<uint64_t>(st.st_size);
    head.resize(kHeadBytes);
    ssize_t n;
    do {
        n = read(fd, head.data(), head.size());
    } while (n < 0 && errno == EINTR);
    close(fd);
    head.resize(n > 0 ? static_cast<size_t>(n) : 0);
    if (head.empty()) {
        error = "empty file";
        return false;
    }
    return true;
}

// The RAW check runs first because many RAW files are TIFF containers, which tiffload below would
// also accept. RawPing's error is dropped, so a false match falls through to the next check.
bool ProbeFile(const std::string& path, Probe& probe, std::string& error) {
    std::string head;
    if (!ReadHead(path, head, probe.fileSize, error)) return false;
    auto* bytes = reinterpret_cast<const unsigned char*>(head.data());
    if (MayBeCameraRaw(bytes, head.size())) {
        ImgInfo tmp;
        std::string ignored;
        if (RawPing(path, tmp, ignored)) {
            probe.kind = Kind::Raw;
            probe.format = "RAW";
            return true;
        }
    }
    // Windows enhanced metafiles: a header record (type 1) with the " EMF" signature.
    if (head.size() >= 44 && bytes[0] == 1 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0 &&
        std::memcmp(bytes + 40, " EMF", 4) == 0) {
        probe.kind = Kind::Emf;
        probe.format = "EMF";
        return true;
    }
    // When libvips finds no loader it leaves an error behind. Clearing it keeps a later
    // TakeVipsError from reporting that stale error.
    if (const char* cls = vips_foreign_find_load(path.c_str())) {
        const char* nick = vips_nickname_find(g_type_from_name(cls));
        auto it = VipsLoaders().find(nick ? nick : "");
        if (it != VipsLoaders().end()) {
            probe.kind = Kind::Vips;
            probe.loader = it->first;
            probe.format = it->second;
            return true;
        }
    } else {
        vips_error_clear();
    }
    // ImageMagick guesses from the head and the lower-cased extension. Its coder name serves as
    // both loader and format.
    std::string coder = DetectMagickCoder(bytes, head.size(), LowerExtension(path));
    if (!coder.empty()) {
        probe.kind = Kind::Magick;
        probe.loader = coder;
        probe.format = coder;
        return true;
    }
    error = "unsupported or unrecognised picture format";
    return false;
}

// Renders an SVG document held in memory; takes the bytes (g_malloc'd) over. From memory,
// the document cannot pull in other files beside it.
bool OpenSvgBytes(gchar* data, gsize len, VImg& out, std::string& error) {
    VImg img;
    // On failure the bytes were never attached to a picture, so they are freed here. On success
    // they are tied to the picture below.
    int rc = vips_svgload_buffer(data, len, img.out(), "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
    if (rc != 0 || !img) {
        g_free(data);
        error = TakeVipsError("cannot read the picture");
        return false;
    }
    // The bytes stay with the picture until it is gone.
    g_object_set_data_full(G_OBJECT(img.get()), "pressa-svg-bytes", data, g_free);
    out = std::move(img);
    return true;
}

// The size from probing is checked before anything is read, so files over 64 MiB are never loaded.
// On success data is g_malloc'd and belongs to the caller.
bool ReadSmallFile(const std::string& path, uint64_t size, gchar*& data, gsize& len, std::string& error) {
    if (size > kMaxVectorBytes) {
        error = std::string(kTooLargeText) + ": the file is too large to decode";
        return false;
    }
    if (!g_file_get_contents(path.c_str(), &data, &len, nullptr)) {
        error = "cannot read the file";
        return false;
    }
    return true;
}

// Three paths. Emf goes through emf2svg and then the SVG renderer. svgload reads the whole file
// into memory. Every other allowed loader reads from the path with sequential access and fails on
// truncated data instead of returning part of a picture.
bool OpenVips(const std::string& path, const Probe& probe, VImg& out, std::string& error) {
    gchar* data = nullptr;
    gsize len = 0;
    if (probe.kind == Kind::Emf) {
        if (!ReadSmallFile(path, probe.fileSize, data, len, error)) return false;
        generatorOptions options{};
        options.nameSpace = const_cast<char*>("svg");
        options.svgDelimiter = true;
        options.emfplus = true;
        char* svg = nullptr;
        size_t svgLen = 0;
        // emf2svg signals success with 1; its output was allocated with malloc and is released
        // with free.
        const int ok = emf2svg(data, len, &svg, &svgLen, &options);
        g_free(data);
        if (ok != 1 || !svg || svgLen == 0) {
            free(svg);
            error = "cannot read the metafile";
            return false;
        }
        // Copied into GLib memory because OpenSvgBytes and the picture release the bytes with
        // g_free.
        data = static_cast<gchar*>(g_memdup2(svg, svgLen));
        free(svg);
        return OpenSvgBytes(data, svgLen, out, error);
    }
    if (probe.loader == "svgload") {
        if (!ReadSmallFile(path, probe.fileSize, data, len, error)) return false;
        return OpenSvgBytes(data, len, out, error);
    }
    VImg img;
    int rc = vips_call(probe.loader.c_str(), path.c_str(), img.out(), "access", VIPS_ACCESS_SEQUENTIAL, "fail_on",
                       VIPS_FAIL_ON_TRUNCATED, nullptr);
    if (rc != 0 || !img) {
        error = TakeVipsError("cannot read the picture");
        return false;
    }
    out = std::move(img);
    return true;
}

// The limit is shown in whole megapixels, rounded down; a limit of 100,500,000 pixels reads as
// 100.
std::string TooLargeText(uint64_t w, uint64_t h) {
    return std::string(kTooLargeText) + ": " + std::to_string(w) + " x " + std::to_string(h) +
           " pixels exceeds the limit of " + std::to_string(GetPixelLimit() / 1000000) + " megapixels";
}

// Still WebP pictures are decoded straight into one buffer of the picture's own layout;
// libvips' loader also keeps a full-size canvas for animations, which doubles the memory a
// large picture takes. Header and metadata still come from libvips. `handled` stays false
// for what is left to libvips (animations, anything unexpected).
bool LoadWebpStill(const std::string& path, VImg& out, bool& handled, std::string& error) {
    handled = false;
    VImg header;  // libvips reads the container's header and metadata only
    if (vips_webpload(path.c_str(), header.out(), "access", VIPS_ACCESS_SEQUENTIAL, nullptr) != 0) {
        vips_error_clear();
        return false;
    }
    // A file with more than one page is animated and is left to libvips.
    int pages = 1;
    if (vips_image_get_typeof(header.get(), VIPS_META_N_PAGES) &&
        vips_image_get_int(header.get(), VIPS_META_N_PAGES, &pages) == 0 && pages > 1)
        return false;
    gchar* data = nullptr;
    gsize len = 0;
    if (!g_file_get_contents(path.c_str(), &data, &len, nullptr)) return false;
    WebPBitstreamFeatures features;
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);
    // libwebp's view of the file must match libvips' header in width, height and bands (4 with
    // alpha, 3 without). Any mismatch leaves the file to libvips.
    if (WebPGetFeatures(bytes, len, &features) != VP8_STATUS_OK || features.has_animation ||
        features.width != header.width() || features.height != header.height() ||
        (features.has_alpha ? 4 : 3) != header.bands()) {
        g_free(data);
        return false;
    }
    // From here on the file is this function's own, so a failure is returned to the caller instead
    // of falling back.
    handled = true;
    // Checked before allocating width x height x bands bytes. For example, 8000 x 6000 with alpha
    // would need 192,000,000 bytes.
    if (uint64_t(features.width) * uint64_t(features.height) > GetPixelLimit()) {
        g_free(data);
        error = TooLargeText(uint64_t(features.width), uint64_t(features.height));
        return false;
    }
    const int bands = features.has_alpha ? 4 : 3;
    const size_t stride = size_t(features.width) * size_t(bands);
    const size_t size = stride * size_t(features.height);
    void* pixels = g_try_malloc(size);
    if (!pixels) {
        g_free(data);
        error = "out of memory";
        return false;
    }
    WebPDecoderConfig config;
    WebPInitDecoderConfig(&config);
    config.output.colorspace = features.has_alpha ? MODE_RGBA : MODE_RGB;
    // libwebp decodes straight into the buffer above. Because the memory is external,
    // WebPFreeDecBuffer leaves it alone.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = static_cast<uint8_t*>(pixels);
    config.output.u.RGBA.stride = static_cast<int>(stride);
    config.output.u.RGBA.size = size;
    const VP8StatusCode status = WebPDecode(bytes, len, &config);
    WebPFreeDecBuffer(&config.output);
    g_free(data);
    if (status != VP8_STATUS_OK) {
        g_free(pixels);
        error = "cannot decode the picture";
        return false;
    }
    // The image does not take the buffer over. Until the postclose handler is connected, each
    // failure frees the buffer itself.
    VImg raw(vips_image_new_from_memory(pixels, size, features.width, features.height, bands, VIPS_FORMAT_UCHAR));
    if (!raw) {
        g_free(pixels);
        error = TakeVipsError("cannot build the picture");
        return false;
    }
    // From here the buffer is freed when raw closes, including when the vips_copy below fails and
    // raw is released.
    g_signal_connect(raw.get(), "postclose", G_CALLBACK(+[](VipsImage*, gpointer buffer) { g_free(buffer); }), pixels);
    VImg img;
    // Tags the bands as sRGB and carries over libvips' resolution from the header.
    if (vips_copy(raw.get(), img.out(), "interpretation", VIPS_INTERPRETATION_sRGB, "xres",
                  vips_image_get_xres(header.get()), "yres", vips_image_get_yres(header.get()), nullptr) != 0) {
        error = TakeVipsError("cannot build the picture");
        return false;
    }
    // The metadata fields (colour profile, EXIF with the orientation, XMP) as libvips read them.
    gchar** fields = vips_image_get_fields(header.get());
    // Only fields the copy lacks are set, so the values vips_copy wrote are kept.
    for (gchar** f = fields; f && *f; ++f) {
        if (!vips_image_get_typeof(img.get(), *f)) {
            GValue value = G_VALUE_INIT;
            if (vips_image_get(header.get(), *f, &value) == 0) {
                vips_image_set(img.get(), *f, &value);
                g_value_unset(&value);
            }
        }
    }
    g_strfreev(fields);
    out = std::move(img);
    return true;
}

}  // namespace

// The file size and probed format are set first. Raw and Magick then fill in the rest from their
// own header reads. Vips and Emf open the picture with sequential access and read only its size,
// bands and alpha.
bool PingSource(const std::string& path, ImgInfo& info, std::string& error) {
    Probe probe;
    if (!ProbeFile(path, probe, error)) return false;
    info.fileSize = probe.fileSize;
    info.format = probe.format;
    switch (probe.kind) {
        case Kind::Raw:
            return RawPing(path, info, error) && ((info.format = "RAW"), true);
        case Kind::Magick:
            return MagickPing(path, probe.loader, info, error);
        case Kind::Vips:
        case Kind::Emf:
            break;
    }
    VImg img;
    if (!OpenVips(path, probe, img, error)) return false;
    info.width = static_cast<uint32_t>(img.width());
    info.height = static_cast<uint32_t>(img.height());
    info.bands = static_cast<uint32_t>(img.bands());
    info.hasAlpha = HasAlpha(img);
    return true;
}

bool LoadSource(const std::string& path, VImg& out, std::string& format, const ProgressFn& progress,
                std::string& error) {
    Probe probe;
    if (!ProbeFile(path, probe, error)) return false;
    format = probe.format;
    VImg img;
    switch (probe.kind) {
        case Kind::Raw:
            if (!RawLoad(path, img, progress, error)) return false;
            break;
        case Kind::Magick: {
            bool handled = false;
            // If LoadPlainBmp declines (handled stays false), ImageMagick decodes the file. If it
            // took the file and then failed, its error is returned.
            if (probe.loader == "BMP" && !LoadPlainBmp(path, img, handled, error) && handled) return false;
            if (!handled && !MagickLoad(path, probe.loader, img, progress, error)) return false;
            break;
        }
        case Kind::Vips:
        case Kind::Emf:
            if (probe.loader == "webpload") {
                bool handled = false;
                // Same pattern as for BMP: only a still WebP that LoadWebpStill took and then
                // failed on ends the load; otherwise libvips opens the file.
                if (!LoadWebpStill(path, img, handled, error) && handled) return false;
                if (handled) break;
            }
            if (!OpenVips(path, probe, img, error)) return false;
            break;
    }
    // Every decoder's result is checked once more, so loaders that do not enforce the limit
    // themselves are still bounded.
    if (uint64_t(img.width()) * uint64_t(img.height()) > GetPixelLimit()) {
        error = TooLargeText(img.width(), img.height());
        return false;
    }
    out = std::move(img);
    return true;
}

}  // namespace pressa::imaging
