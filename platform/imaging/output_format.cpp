/*
 * Turns an output format name into an OutFormat, prepares a vips image for that format, and
 * encodes it to memory or to a file descriptor. ParseOutFormat decides the kind: JPEG, PNG, WebP,
 * TIFF, or an ImageMagick coder. FinaliseForFormat must run before encoding: it keeps only the
 * colour profile among the metadata and converts bands, depth and alpha to what the chosen encoder
 * takes. EncodeToBuffer and EncodeToFd then dispatch on the kind. JPEG, WebP, palette PNG and
 * ImageMagick outputs are built whole in memory and rewritten afterwards, while other PNG and TIFF
 * outputs stream from libvips straight into the target.
 */
#include "platform/imaging/output_format.h"

#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include <webp/mux.h>

#include "platform/imaging/jpeg_entropy.h"
#include "platform/imaging/magick_bridge.h"
#include "platform/imaging/png_palette.h"

namespace pressa::imaging {
namespace {

// Names the image format table marks writable.
const std::set<std::string>& WritableNames() {
    // A listed name is only a candidate. ParseOutFormat still refuses MPC, and any ImageMagick
    // name for which MagickCanWrite is false.
    static const std::set<std::string> names = {
        "AAI", "ART", "BMP",  "BRF", "CIN", "DCX",  "DDS", "DIB",  "DPX",   "EXR",   "FAX",   "FITS",  "FLIF", "HDR",
        "HRZ", "JPG", "JPEG", "JNG", "JP2", "J2C",  "J2K", "MAT",  "MIFF",  "MNG",   "MPC",   "MTV",   "OTB",  "PAM",
        "PBM", "PCD", "PCDS", "PCX", "PGM", "PICT", "PNG", "PNG8", "PNG24", "PNG32", "PNG48", "PNG64", "PNM",  "PPM",
        "PSB", "PSD", "PTIF", "SGI", "SUN", "TGA",  "TIF", "TIFF", "VICAR", "VIFF",  "WBMP",  "WEBP",  "XBM",  "XPM"};
    return names;
}

// Names that are pictures but not an output format here.
const std::set<std::string>& ReadOnlyNames() {
    // Only used to choose the error message. A name in this set is reported as not writable rather
    // than as unknown.
    static const std::set<std::string> names = {"ARW", "AVS",  "BPG", "CALS", "CRW", "CR2", "CUR", "DNG", "EMF",
                                                "GIF", "HEIC", "ICO", "MRW",  "ORF", "PEF", "PES", "PFA", "PFB",
                                                "PIX", "PWP",  "RLA", "SCT",  "SVG", "TIM", "WMF", "WPG", "XCF"};
    return names;
}

// Each char is cast to unsigned char, because std::toupper is undefined for negative values other
// than EOF.
std::string Upper(const std::string& s) {
    std::string u = s;
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// Returns false, so that a failing libvips step can end its caller with a single return statement.
bool Fail(std::string& error, const std::string& fallback) {
    error = TakeVipsError(fallback);
    return false;
}

// Keeps the colour profile and drops every other metadata field (EXIF with its preview
// picture, XMP, IPTC, comments, animation and loader details), so that an output carries
// nothing of its source but the pixels and how to show their colours. An orientation still
// pending is applied first, so that the picture keeps its look. Header fields (size,
// resolution, ...) are part of the picture and stay; so do libvips' own markers ("vips-").
bool StripMetadata(const VImg& in, VImg& out, std::string& error) {
    // Copying a VImg shares the image. img is then reassigned; the caller's image is never
    // changed.
    VImg img = in;
    int orientation = 1;
    if (vips_image_get_typeof(img.get(), VIPS_META_ORIENTATION) &&
        vips_image_get_int(img.get(), VIPS_META_ORIENTATION, &orientation) == 0 && orientation > 1 &&
        orientation <= 8) {
        // The rotation reads from a rendered copy in memory rather than from the source pipeline.
        VImg mem(vips_image_copy_memory(img.get()));
        if (!mem) return Fail(error, "cannot turn the picture");
        if (vips_autorot(mem.get(), img.out(), nullptr) != 0) return Fail(error, "cannot turn the picture");
    }
    VImg copy;
    // The copy is a new image, so removing fields from it leaves the metadata of the image in
    // untouched.
    if (vips_copy(img.get(), copy.out(), nullptr) != 0) return Fail(error, "cannot copy the picture");
    // The field names are a snapshot that is freed with g_strfreev. Fields named
    // VIPS_META_ICC_NAME and fields starting with "vips-" are skipped, and every other field is
    // removed.
    gchar** fields = vips_image_get_fields(copy.get());
    for (gchar** f = fields; f && *f; ++f) {
        if (std::strcmp(*f, VIPS_META_ICC_NAME) == 0 || std::strncmp(*f, "vips-", 5) == 0) continue;
        // Header fields are not in the metadata table: removing them does nothing.
        vips_image_remove(copy.get(), *f);
    }
    g_strfreev(fields);
    out = std::move(copy);
    return true;
}

// Any picture as sRGB or grey, 8-bit or (when deep is allowed and the source is deep)
// 16-bit, alpha kept.
bool ToRgbOrGrey(const VImg& in, bool allowDeep, VImg& out, std::string& error) {
    // Coded images are decoded first, since the interpretation and band tests below need plain
    // pixels.
    VImg img = in;
    if (vips_image_get_coding(img.get()) != VIPS_CODING_NONE) {
        VImg dec;
        if (vips_image_decode(img.get(), dec.out()) != 0) return Fail(error, "cannot decode the picture");
        img = dec;
    }
    VipsInterpretation interp = vips_image_guess_interpretation(img.get());
    VipsBandFormat fmt = vips_image_get_format(img.get());
    VImg next;
    // CMYK goes through an ICC transform to sRGB, using the embedded profile when there is one and
    // libvips' built-in CMYK profile otherwise. Any profile left on the result is removed.
    if (interp == VIPS_INTERPRETATION_CMYK) {
        bool embedded = vips_image_get_typeof(img.get(), VIPS_META_ICC_NAME) != 0;
        if (vips_icc_transform(img.get(), next.out(), "srgb", "input_profile", "cmyk", "embedded", embedded, "intent",
                               VIPS_INTENT_PERCEPTUAL, nullptr) != 0)
            return Fail(error, "cannot convert CMYK to sRGB");
        img = next;
        vips_image_remove(img.get(), VIPS_META_ICC_NAME);
    } else if (interp == VIPS_INTERPRETATION_B_W || interp == VIPS_INTERPRETATION_GREY16) {
        // 8-bit grey is kept, and 16-bit grey only when allowDeep is set. Anything else, such as
        // float grey or 16-bit grey with allowDeep false, becomes 8-bit B_W.
        if (fmt != VIPS_FORMAT_UCHAR && !(allowDeep && fmt == VIPS_FORMAT_USHORT)) {
            if (vips_colourspace(img.get(), next.out(), VIPS_INTERPRETATION_B_W, nullptr) != 0)
                return Fail(error, "cannot convert the picture");
            img = next;
        }
    } else if (interp == VIPS_INTERPRETATION_sRGB || interp == VIPS_INTERPRETATION_RGB16) {
        if (fmt != VIPS_FORMAT_UCHAR && !(allowDeep && fmt == VIPS_FORMAT_USHORT)) {
            if (vips_colourspace(img.get(), next.out(), VIPS_INTERPRETATION_sRGB, nullptr) != 0)
                return Fail(error, "cannot convert the picture");
            img = next;
        }
    } else if (interp == VIPS_INTERPRETATION_LAB || interp == VIPS_INTERPRETATION_XYZ ||
               interp == VIPS_INTERPRETATION_scRGB || interp == VIPS_INTERPRETATION_LCH ||
               interp == VIPS_INTERPRETATION_CMC || interp == VIPS_INTERPRETATION_YXY ||
               interp == VIPS_INTERPRETATION_HSV || interp == VIPS_INTERPRETATION_LABS) {
        if (vips_colourspace(img.get(), next.out(), VIPS_INTERPRETATION_sRGB, nullptr) != 0)
            return Fail(error, "cannot convert the picture");
        img = next;
    } else {
        // Measurements and other multi-band data: first one or three bands, stretched to 8 bits.
        int nb = img.bands();
        // Keeps the first three bands when there are three or more, and only the first otherwise;
        // a 2-band image keeps band 0. vips_scale then stretches the range between the image's
        // minimum and maximum to 0-255.
        int keep = nb >= 3 ? 3 : 1;
        if (nb != keep) {
            if (vips_extract_band(img.get(), next.out(), 0, "n", keep, nullptr) != 0)
                return Fail(error, "cannot convert the picture");
            img = next;
        }
        if (vips_image_get_format(img.get()) != VIPS_FORMAT_UCHAR) {
            if (vips_scale(img.get(), next.out(), nullptr) != 0) return Fail(error, "cannot convert the picture");
            img = next;
        }
        if (vips_copy(img.get(), next.out(), "interpretation",
                      keep == 3 ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_B_W, nullptr) != 0)
            return Fail(error, "cannot convert the picture");
        img = next;
    }
    out = std::move(img);
    return true;
}

// Composites the alpha over white, with one background value for each colour band. White is 65535
// for ushort and 255 for any other format. The background array is released after the call in
// either case.
bool Flatten(const VImg& in, VImg& out, std::string& error) {
    if (!HasAlpha(in)) {
        out = in;
        return true;
    }
    int colours = in.bands() - 1;
    double white = vips_image_get_format(in.get()) == VIPS_FORMAT_USHORT ? 65535.0 : 255.0;
    double bg[4] = {white, white, white, white};
    VipsArrayDouble* background = vips_array_double_new(bg, colours);
    int rc = vips_flatten(in.get(), out.out(), "background", background, nullptr);
    vips_area_unref(VIPS_AREA(background));
    if (rc != 0) return Fail(error, "cannot flatten the transparency");
    return true;
}

// Grey is turned into colour at its own depth: 16-bit grey becomes RGB16 and 8-bit grey becomes
// sRGB. Images already in sRGB or RGB16 pass through unchanged.
bool ToColour(const VImg& in, VImg& out, std::string& error) {
    VipsInterpretation interp = vips_image_guess_interpretation(in.get());
    if (interp == VIPS_INTERPRETATION_sRGB || interp == VIPS_INTERPRETATION_RGB16) {
        out = in;
        return true;
    }
    bool deep = vips_image_get_format(in.get()) == VIPS_FORMAT_USHORT;
    if (vips_colourspace(in.get(), out.out(), deep ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB, nullptr) !=
        0)
        return Fail(error, "cannot convert the picture");
    return true;
}

// The target interpretation follows the band count and the requested depth. For example, 8-bit
// grey with alpha and deep set becomes GREY16; a 16-bit RGB image with deep unset becomes 8-bit
// sRGB.
bool SetDepth(const VImg& in, bool deep, VImg& out, std::string& error) {
    bool isDeep = vips_image_get_format(in.get()) == VIPS_FORMAT_USHORT;
    if (isDeep == deep) {
        out = in;
        return true;
    }
    bool colour = in.bands() >= 3;
    VipsInterpretation to = colour ? (deep ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB)
                                   : (deep ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_B_W);
    if (vips_colourspace(in.get(), out.out(), to, nullptr) != 0) return Fail(error, "cannot convert the picture");
    return true;
}

// Appends a band that is fully opaque at the format's maximum: 65535 for ushort and 255 for any
// other format.
bool AddAlpha(const VImg& in, VImg& out, std::string& error) {
    if (HasAlpha(in)) {
        out = in;
        return true;
    }
    double opaque = vips_image_get_format(in.get()) == VIPS_FORMAT_USHORT ? 65535.0 : 255.0;
    if (vips_bandjoin_const1(in.get(), out.out(), opaque, nullptr) != 0) return Fail(error, "cannot add transparency");
    return true;
}

// Holds a libvips target writing to fd and releases it when the scope ends. target is null when it
// could not be created, and EncodeToFd checks for that.
struct FdTarget {
    VipsTarget* target;
    explicit FdTarget(int fd) : target(vips_target_new_to_descriptor(fd)) {}
    ~FdTarget() {
        if (target) g_object_unref(target);
    }
};

// Runs a libvips saver into memory; its return code (0 when done).
template <class Save>
int SaveToMemory(Save&& save, std::string& bytes) {
    // bytes is cleared even when the saver fails. The memory target's "blob" is only read after a
    // successful save.
    VipsTarget* target = vips_target_new_to_memory();
    const int rc = save(target);
    bytes.clear();
    VipsBlob* blob = nullptr;
    if (rc == 0) g_object_get(target, "blob", &blob, nullptr);
    if (blob) {
        size_t len = 0;
        const void* data = vips_blob_get(blob, &len);
        bytes.assign(static_cast<const char*>(data), len);
        vips_area_unref(VIPS_AREA(blob));
    }
    g_object_unref(target);
    return rc;
}

// libjpeg's baseline coding with its standard tables and no markers, then the Huffman tables
// rebuilt for the picture's own symbols and the colour profile put back: the coefficients
// stay as libjpeg chose them. libjpeg's own table optimisation would hold the coefficients
// of the whole picture in memory; the coded stream is a small fraction of that.
bool EncodeJpeg(const VImg& img, int quality, std::string& bytes, std::string& error) {
    std::string plain;
    if (SaveToMemory(
            [&](VipsTarget* t) { return vips_jpegsave_target(img.get(), t, "Q", quality, "strip", TRUE, nullptr); },
            plain) != 0)
        return Fail(error, "cannot encode the picture as JPEG");
    // If the Huffman rewrite refuses the stream, the plain libjpeg output is kept, which is still
    // a valid JPEG.
    if (!OptimiseJpegHuffman(plain, bytes)) bytes = std::move(plain);
    const void* profile = nullptr;
    size_t length = 0;
    // A profile that InsertJpegIccProfile refuses makes the whole encode fail; the picture is
    // never returned without its profile.
    if (vips_image_get_typeof(img.get(), VIPS_META_ICC_NAME) &&
        vips_image_get_blob(img.get(), VIPS_META_ICC_NAME, &profile, &length) == 0 && length > 0 &&
        !InsertJpegIccProfile(bytes, profile, length)) {
        error = "the colour profile is too large for a JPEG file";
        return false;
    }
    return true;
}

// libvips puts an EXIF chunk of its own making into every WebP file, "strip" or not; the
// container is rebuilt without it (and without XMP), keeping the colour profile's chunk.
bool EncodeWebp(const VImg& img, int quality, std::string& bytes, std::string& error) {
    std::string written;
    if (SaveToMemory([&](VipsTarget* t) { return vips_webpsave_target(img.get(), t, "Q", quality, nullptr); },
                     written) != 0)
        return Fail(error, "cannot encode the picture as WEBP");
    const WebPData in = {reinterpret_cast<const uint8_t*>(written.data()), written.size()};
    // With copy_data 0 the mux refers to the bytes in written, which stay alive until assembly is
    // done. A missing chunk counts as success. After the first failure, the remaining deletes are
    // skipped by feeding WEBP_MUX_INVALID_ARGUMENT.
    WebPMux* mux = WebPMuxCreate(&in, 0);
    WebPData assembled = {nullptr, 0};
    bool ok = mux != nullptr;
    for (const char* chunk : {"EXIF", "XMP "}) {
        const WebPMuxError e = ok ? WebPMuxDeleteChunk(mux, chunk) : WEBP_MUX_INVALID_ARGUMENT;
        ok = e == WEBP_MUX_OK || e == WEBP_MUX_NOT_FOUND;
    }
    ok = ok && WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK;
    if (mux) WebPMuxDelete(mux);
    if (ok) bytes.assign(reinterpret_cast<const char*>(assembled.bytes), assembled.size);
    // The assembled data is cleared whether or not it was used; it is still empty when assembly
    // never ran.
    WebPDataClear(&assembled);
    if (!ok) error = "cannot write the WEBP container";
    return ok;
}

// libvips stores palette indices in 8 bits whatever the palette's size: it writes them with
// zlib's fastest level, and the indices are then packed as tightly as the palette allows and
// compressed once at the best level.
bool EncodePalettePng(const VImg& img, int quality, std::string& bytes, std::string& error) {
    std::string fast;
    if (SaveToMemory(
            [&](VipsTarget* t) {
                return vips_pngsave_target(img.get(), t, "compression", 1, "palette", TRUE, "Q", quality, "dither", 1.0,
                                           "bitdepth", 8, nullptr);
            },
            fast) != 0)
        return Fail(error, "cannot encode the picture as PNG");
    // If the recompression refuses the file, the fast-compressed PNG is kept as it stands, which
    // is still a valid PNG.
    if (!RecompressPalettePng(fast, bytes)) bytes = std::move(fast);
    return true;
}

// Only PNG and TIFF are written here. PNG uses compression level 9 with every filter tried; TIFF
// uses deflate with a horizontal predictor, tiled and pyramidal for PTIF. Other kinds return -1,
// which callers treat as failure, so they are routed elsewhere before this call.
int SaveVips(const VImg& img, const OutFormat& f, const EncodeOptions& opt, VipsTarget* target) {
    switch (f.kind) {
        case OutKind::Png:
            return vips_pngsave_target(img.get(), target, "compression", 9, "filter", VIPS_FOREIGN_PNG_FILTER_ALL,
                                       nullptr);
        case OutKind::Tiff:
            return vips_tiffsave_target(img.get(), target, "compression", VIPS_FOREIGN_TIFF_COMPRESSION_DEFLATE,
                                        "predictor", VIPS_FOREIGN_TIFF_PREDICTOR_HORIZONTAL, "tile", f.pyramid,
                                        "pyramid", f.pyramid, nullptr);
        case OutKind::Jpeg:
        case OutKind::Webp:
        case OutKind::Magick:
            break;
    }
    return -1;
}

}  // namespace

// Loops over partial writes and retries on EINTR. A write that returns 0 or fails with another
// errno stops the loop with an error carrying strerror's text.
bool WriteAll(int fd, const std::string& bytes, std::string& error) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = "cannot write the file: " + std::string(strerror(errno));
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// The name is matched case-insensitively. For example, "png48" becomes "PNG48" with kind Png and
// pngVariant 48, and "png" gives variant 0. JPG and JPEG both map to Jpeg. Every other writable
// name goes to ImageMagick only when MagickCanWrite allows it.
bool ParseOutFormat(const std::string& name, OutFormat& out, std::string& error) {
    std::string up = Upper(name);
    if (!WritableNames().count(up)) {
        error = ReadOnlyNames().count(up) ? "the format " + up + " cannot be written"
                                          : "unknown output format \"" + name + "\"";
        return false;
    }
    OutFormat f;
    f.name = up;
    if (up == "JPG" || up == "JPEG") {
        f.kind = OutKind::Jpeg;
    } else if (up.rfind("PNG", 0) == 0) {
        f.kind = OutKind::Png;
        // The PNG names in the writable set are PNG and PNG followed by 8, 24, 32, 48 or 64, so
        // std::stoi always receives digits.
        f.pngVariant = up.size() > 3 ? std::stoi(up.substr(3)) : 0;
    } else if (up == "WEBP") {
        f.kind = OutKind::Webp;
    } else if (up == "TIF" || up == "TIFF" || up == "PTIF") {
        f.kind = OutKind::Tiff;
        f.pyramid = up == "PTIF";
    } else if (up == "MPC") {
        // A persistent cache is a header plus a second file holding the pixels: it cannot
        // be written as the one file asked for.
        error = "the format MPC keeps its pixels in a second file and cannot be written as one file";
        return false;
    } else {
        f.kind = OutKind::Magick;
        f.coder = up;
        if (!MagickCanWrite(up)) {
            error = "no encoder for the format " + up + " is available";
            return false;
        }
    }
    out = f;
    return true;
}

// PNG8 always uses a palette, a plain PNG only below quality 100, and the other PNG variants
// never. For example, PNG at quality 90 uses a palette, and at quality 100 it does not.
bool PngUsesPalette(const OutFormat& f, int quality) {
    if (f.kind != OutKind::Png) return false;
    if (f.pngVariant == 8) return true;
    return f.pngVariant == 0 && quality < 100;
}

// Metadata is stripped first, so a pending orientation is applied before any conversion. JPEG
// becomes 8-bit and is flattened on white; WebP becomes 8-bit with alpha kept; TIFF and
// ImageMagick outputs may stay 16-bit.
bool FinaliseForFormat(const VImg& in, const OutFormat& f, const EncodeOptions& opt, VImg& out, std::string& error) {
    VImg img;
    if (!StripMetadata(in, img, error)) return false;
    VImg next;
    switch (f.kind) {
        case OutKind::Jpeg:
            if (!ToRgbOrGrey(img, false, next, error) || !Flatten(next, img, error)) return false;
            break;
        case OutKind::Webp:
            if (!ToRgbOrGrey(img, false, img, error)) return false;
            break;
        case OutKind::Tiff:
        case OutKind::Magick:
            if (!ToRgbOrGrey(img, true, img, error)) return false;
            break;
        case OutKind::Png: {
            // A PNG is deep for variants 48 and 64, or for a plain PNG without a palette whose
            // source is 16-bit. Variants 24 and 48 lose their alpha and become colour; 32 and 64
            // become colour with alpha. A fixed variant, or a palette, then has its depth forced
            // to match deep.
            bool deep = f.pngVariant == 48 || f.pngVariant == 64 ||
                        (f.pngVariant == 0 && !opt.palette && vips_image_get_format(img.get()) == VIPS_FORMAT_USHORT);
            if (!ToRgbOrGrey(img, deep, img, error)) return false;
            if (f.pngVariant == 24 || f.pngVariant == 48) {
                if (!Flatten(img, next, error) || !ToColour(next, img, error)) return false;
            } else if (f.pngVariant == 32 || f.pngVariant == 64) {
                if (!ToColour(img, next, error) || !AddAlpha(next, img, error)) return false;
            }
            if (f.pngVariant != 0 || opt.palette) {
                if (!SetDepth(img, deep, next, error)) return false;
                img = next;
            }
            break;
        }
    }
    out = std::move(img);
    return true;
}

// The palette test must come before the generic path, because SaveVips would write a palette PNG
// as a plain one.
bool EncodeToBuffer(const VImg& img, const OutFormat& f, const EncodeOptions& opt, std::string& bytes,
                    std::string& error) {
    if (f.kind == OutKind::Magick) return MagickEncode(img, f.coder, opt.quality, bytes, error);
    if (f.kind == OutKind::Jpeg) return EncodeJpeg(img, opt.quality, bytes, error);
    if (f.kind == OutKind::Webp) return EncodeWebp(img, opt.quality, bytes, error);
    if (f.kind == OutKind::Png && opt.palette) return EncodePalettePng(img, opt.quality, bytes, error);
    if (SaveToMemory([&](VipsTarget* t) { return SaveVips(img, f, opt, t); }, bytes) != 0)
        return Fail(error, "cannot encode the picture as " + f.name);
    return true;
}

// Outputs that are rewritten after encoding are built in memory and then written to fd in full.
// Plain PNG and TIFF stream from libvips straight into the descriptor.
bool EncodeToFd(const VImg& img, const OutFormat& f, const EncodeOptions& opt, int fd, std::string& error) {
    if (f.kind == OutKind::Magick || f.kind == OutKind::Jpeg || f.kind == OutKind::Webp ||
        (f.kind == OutKind::Png && opt.palette)) {
        std::string bytes;
        return EncodeToBuffer(img, f, opt, bytes, error) && WriteAll(fd, bytes, error);
    }
    FdTarget t(fd);
    if (!t.target) return Fail(error, "cannot write the file");
    if (SaveVips(img, f, opt, t.target) != 0) return Fail(error, "cannot encode the picture as " + f.name);
    return true;
}

}  // namespace pressa::imaging
