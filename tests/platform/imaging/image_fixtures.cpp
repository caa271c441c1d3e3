/*
 * Builds test pictures on disk and reads them back for checks. MakeFixture starts from a 96 x 64
 * noise picture made with libvips, then saves it with a vips saver, converts it through the
 * IImgConvert layer, writes it through ImageMagick's MagickCore, or writes hand-assembled bytes
 * instead (DNG, EMF, MAT, SVG, text). Every public entry first calls InitImaging, so OnInitMagick
 * has run before any layer or ImageMagick call. vips failures become std::runtime_error carrying
 * the vips error text. DecodeFile does not throw; it reports failure through the fields of
 * Decoded.
 */
#include "tests/platform/imaging/image_fixtures.h"

#include <fstream>
#include <stdexcept>

#include <cstring>
#include <vector>

#include <magick/MagickCore.h>
#include <vips/vips.h>

#include "platform/imaging/img_convert.h"
#include "tests/support/temp_dir.h"

namespace pressa::test {
namespace {

// Holds one reference to a VipsImage and drops it at scope end, so intermediates are released on
// every path, including when Die throws.
struct V {
    VipsImage* p = nullptr;
    ~V() {
        if (p) g_object_unref(p);
    }
};

// The vips error text is copied before the buffer is cleared, so a later failure does not repeat
// old messages.
[[noreturn]] void Die(const std::string& what) {
    std::string err = vips_error_buffer();
    vips_error_clear();
    throw std::runtime_error(what + ": " + err);
}

// Colour noise over a gradient: compresses like a detailed photograph.
VipsImage* Photo(int w, int h) {
    // Three noise bands with different means and spreads are joined into one three-band picture,
    // cast to 8 bits and tagged sRGB. Only res reaches the caller, who then owns it; every
    // intermediate is released by its V.
    V r, g, b, joined, grad, sum, out;
    if (vips_gaussnoise(&r.p, w, h, "mean", 128.0, "sigma", 40.0, nullptr) ||
        vips_gaussnoise(&g.p, w, h, "mean", 100.0, "sigma", 30.0, nullptr) ||
        vips_gaussnoise(&b.p, w, h, "mean", 160.0, "sigma", 50.0, nullptr))
        Die("gaussnoise");
    VipsImage* bands[3] = {r.p, g.p, b.p};
    if (vips_bandjoin(bands, &joined.p, 3, nullptr)) Die("bandjoin");
    if (vips_cast_uchar(joined.p, &out.p, nullptr)) Die("cast");
    VipsImage* res = nullptr;
    if (vips_copy(out.p, &res, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr)) Die("copy");
    return res;
}

// Picks the vips saver by name; an unknown name throws before rc is read. quality is used only by
// jpegsave.
void Save(VipsImage* img, const std::filesystem::path& path, const char* saver, int quality = 90) {
    int rc;
    std::string p = path.string();
    if (std::string(saver) == "jpegsave") rc = vips_jpegsave(img, p.c_str(), "Q", quality, nullptr);
    else if (std::string(saver) == "pngsave") rc = vips_pngsave(img, p.c_str(), nullptr);
    else if (std::string(saver) == "webpsave") rc = vips_webpsave(img, p.c_str(), nullptr);
    else if (std::string(saver) == "tiffsave") rc = vips_tiffsave(img, p.c_str(), nullptr);
    else if (std::string(saver) == "gifsave") rc = vips_gifsave(img, p.c_str(), nullptr);
    else throw std::runtime_error("unknown saver");
    if (rc) Die(saver);
}

void ConvertWithLayer(const std::filesystem::path& from, const std::filesystem::path& to, const char* format) {
    IImgConvert* c = CrceateImgConvert();
    // The steps are chained with &&, so the first failing step stops the rest; the error text is
    // read before ReleaseImgConvert ends the object.
    bool ok =
        c->Read(from.c_str()) && c->PrepareFormat(format) && c->SetQuality(100, format, 0) && c->Write(to.c_str());
    std::string err = c->GetLastError();
    ReleaseImgConvert(c);
    if (!ok) throw std::runtime_error("layer conversion failed: " + err);
}

// A camera RAW file libraw accepts: an uncompressed linear (already demosaiced) DNG.
std::string LinearDng(int w, int h) {
    std::string extra, out;
    auto u16 = [](std::string& s, unsigned v) {
        s += char(v & 0xff);
        s += char((v >> 8) & 0xff);
    };
    auto u32 = [&](std::string& s, uint32_t v) {
        u16(s, v & 0xffff);
        u16(s, v >> 16);
    };
    struct Entry {
        uint16_t tag, type;
        uint32_t count;
        std::string value;
    };  // value: 4 bytes or data
    // Both strings keep their terminating zero, which counts in the entry sizes.
    const std::string model = std::string("Pressa Test") + '\0', make = std::string("Pressa") + '\0';
    std::string bits, matrix, version = {1, 4, 0, 0};
    for (int i = 0; i < 3; ++i) u16(bits, 16);
    // Nine numerator/denominator pairs; i % 4 == 0 holds for i = 0, 4 and 8, so the nine values
    // form a 3 x 3 identity matrix.
    for (int i = 0; i < 9; ++i) {
        u32(matrix, i % 4 == 0 ? 1 : 0);
        u32(matrix, 1);
    }
    // Three 16-bit little-endian samples per pixel, row by row; for example, x = 70 gives 70000 %
    // 65535 = 4465.
    std::string pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            u16(pixels, (x * 1000) % 65535);
            u16(pixels, (y * 1300) % 65535);
            u16(pixels, 30000);
        }
    // Packs a value into an entry's four-byte value field: type 3 as 16 bits plus two zero bytes,
    // anything else as 32 bits.
    auto num = [&](uint32_t v, int type) {
        std::string s;
        if (type == 3) {
            u16(s, v);
            u16(s, 0);
        } else u32(s, v);
        return s;
    };
    // Entries are listed in ascending tag order; the strip-offset entry starts empty and is filled
    // once the offset of the pixels is known.
    std::vector<Entry> e = {{254, 4, 1, num(0, 4)},
                            {256, 4, 1, num(w, 4)},
                            {257, 4, 1, num(h, 4)},
                            {258, 3, 3, bits},
                            {259, 3, 1, num(1, 3)},
                            {262, 3, 1, num(34892, 3)},
                            {271, 2, uint32_t(make.size()), make},
                            {272, 2, uint32_t(model.size()), model},
                            {273, 4, 1, ""},
                            {274, 3, 1, num(1, 3)},
                            {277, 3, 1, num(3, 3)},
                            {278, 4, 1, num(h, 4)},
                            {279, 4, 1, num(uint32_t(pixels.size()), 4)},
                            {284, 3, 1, num(1, 3)},
                            {50706, 1, 4, version},
                            {50708, 2, uint32_t(model.size()), model},
                            {50721, 10, 9, matrix},
                            {50778, 3, 1, num(21, 3)}};
    // Header 8 bytes, entry count 2, 12 per entry and 4 for the next-directory offset: with 18
    // entries, 8 + 2 + 216 + 4 = 230.
    const uint32_t dataStart = 8 + 2 + uint32_t(e.size()) * 12 + 4;
    std::string ifd;
    u16(ifd, uint16_t(e.size()));
    for (auto& entry : e) {
        std::string v = entry.value;
        // Values longer than four bytes go into extra, after the directory, and the entry holds
        // their offset instead. Extra is padded to even length, so, for example, the 6-byte bits
        // value lands at 230 and the 7-byte make string at 236, with extra padded to 14 bytes.
        if (v.size() > 4) {
            std::string off;
            u32(off, dataStart + uint32_t(extra.size()));
            extra += v;
            if (extra.size() % 2) extra += '\0';
            v = off;
        }
        entry.value = v;
    }
    // The pixels follow extra directly, so their offset is dataStart plus everything stored out of
    // line.
    const uint32_t stripOffset = dataStart + uint32_t(extra.size());
    for (auto& entry : e) {
        if (entry.tag == 273) entry.value = num(stripOffset, 4);
        u16(ifd, entry.tag);
        u16(ifd, entry.type);
        u32(ifd, entry.count);
        ifd += entry.value;
    }
    u32(ifd, 0);
    // A little-endian header whose first directory starts at offset 8, right after it; 8 plus the
    // 222-byte directory equals dataStart.
    out = std::string("II*\0", 4);
    u32(out, 8);
    return out + ifd + extra + pixels;
}

// An enhanced metafile of 40 x 30 device units: a brush, its selection and a rectangle.
std::string SmallEmf() {
    std::string out;
    auto u32 = [&](std::string& s, uint32_t v) {
        for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xff);
    };
    std::string records;
    // In every record the second word equals its length in bytes: six words and 24, three and 12,
    // five and 20 for the end record.
    for (uint32_t v : {39u, 24u, 1u, 0u, 0x000033ccu, 0u}) u32(records, v);  // create brush 1
    for (uint32_t v : {37u, 12u, 1u}) u32(records, v);                       // select it
    for (uint32_t v : {43u, 24u, 0u, 0u, 40u, 30u}) u32(records, v);         // rectangle
    std::string eof;
    for (uint32_t v : {14u, 20u, 0u, 16u, 20u}) u32(eof, v);
    // The 88-byte header plus 60 bytes of records and 20 of end record gives 168.
    const uint32_t total = 88 + uint32_t(records.size() + eof.size());
    for (uint32_t v : {1u, 88u, 0u, 0u, 40u, 30u, 0u, 0u, 1058u, 794u, 0x464D4520u, 0x00010000u, total, 5u})
        u32(out, v);
    u32(out, 2);  // two handles, reserved 0
    for (uint32_t v : {0u, 0u, 0u, 1024u, 768u, 270u, 203u}) u32(out, v);
    return out + records + eof;
}

// A MATLAB level-5 file with one 30 x 40 uint8 matrix (stored column by column).
std::string SmallMat() {
    auto u32 = [](std::string& s, uint32_t v) {
        for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xff);
    };
    // Each element is its type, its data length and its data, zero-padded to a multiple of 8;
    // "img" gets five padding bytes, while the 1200 pixel bytes need none.
    auto element = [&](uint32_t type, const std::string& data) {
        std::string e;
        u32(e, type);
        u32(e, uint32_t(data.size()));
        e += data;
        e.append((8 - data.size() % 8) % 8, '\0');
        return e;
    };
    const int rows = 30, cols = 40;
    std::string header = "MATLAB 5.0 MAT-file, written by the Pressa tests";
    // Text padded with spaces to 116 bytes, then 8 zero bytes and 4 more, for a 128-byte header.
    header.resize(116, ' ');
    header.append(8, '\0');
    header += std::string("\x00\x01IM", 4);
    std::string flags, dims, pixels;
    u32(flags, 9);  // uint8 class
    u32(flags, 0);
    u32(dims, rows);
    u32(dims, cols);
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r) pixels += char((r * 7 + c * 3) % 256);
    const std::string body = element(6, flags) + element(5, dims) + element(1, "img") + element(2, pixels);
    std::string out = header;
    u32(out, 14);  // matrix
    u32(out, uint32_t(body.size()));
    return out + body;
}

// Writes a picture through ImageMagick itself, for formats the layer only reads.
void SaveWithMagick(VipsImage* rgb, const std::filesystem::path& path, const char* coder) {
    size_t size = 0;
    // The picture is read into one packed buffer and passed to ConstituteImage as "RGB" 8-bit
    // samples, so the caller must pass a three-band 8-bit picture.
    void* pixels = vips_image_write_to_memory(rgb, &size);
    if (!pixels) Die("write_to_memory");
    ExceptionInfo* ex = AcquireExceptionInfo();
    Image* image = ConstituteImage(vips_image_get_width(rgb), vips_image_get_height(rgb), "RGB", CharPixel, pixels, ex);
    g_free(pixels);
    if (!image) throw std::runtime_error("ConstituteImage failed");
    ImageInfo* info = CloneImageInfo(nullptr);
    // The coder name goes into both the info and the image, so the chosen coder writes the
    // picture.
    std::snprintf(info->magick, sizeof(info->magick), "%s", coder);
    std::snprintf(image->magick, sizeof(image->magick), "%s", coder);
    size_t length = 0;
    void* blob = nullptr;
    bool ok;
    if (std::string(coder) == "MPC") {  // two files: written by name
        std::snprintf(image->filename, sizeof(image->filename), "MPC:%s", path.c_str());
        ok = WriteImage(info, image) != MagickFalse;
    } else {
        blob = ImageToBlob(info, image, &length, ex);
        ok = blob != nullptr;
    }
    DestroyImage(image);
    DestroyImageInfo(info);
    // The reason text is copied before DestroyExceptionInfo frees it.
    std::string reason = ex->reason ? ex->reason : "";
    DestroyExceptionInfo(ex);
    if (!ok) throw std::runtime_error(std::string("ImageMagick cannot write ") + coder + ": " + reason);
    // Blob coders return the encoded bytes, which are written to the file and then given back to
    // ImageMagick.
    if (blob) {
        std::ofstream(path, std::ios::binary).write(static_cast<const char*>(blob), std::streamsize(length));
        RelinquishMagickMemory(blob);
    }
}

}  // namespace

void InitImaging() {
    // A function-local static is initialised once, also when several threads call at the same
    // time, so the cache directory exists and OnInitMagick runs a single time.
    static const bool done = [] {
        const auto cache = data_dir() / "magick-cache";
        std::filesystem::create_directories(cache);
        OnInitMagick("pressa-test", cache.c_str(), 0);
        return true;
    }();
    (void)done;
}

void MakeNoiseJpeg(const std::filesystem::path& path, int width, int height, int quality) {
    InitImaging();
    V img;
    img.p = Photo(width, height);
    Save(img.p, path, "jpegsave", quality);
}

void MakeFixture(Fixture kind, const std::filesystem::path& path) {
    InitImaging();
    // The same 96 x 64 picture is made for every kind, including those that never use it.
    const int w = 96, h = 64;
    V photo;
    photo.p = Photo(w, h);
    switch (kind) {
        case Fixture::Jpeg:
            Save(photo.p, path, "jpegsave");
            return;
        case Fixture::Webp:
            Save(photo.p, path, "webpsave");
            return;
        case Fixture::Tiff:
            Save(photo.p, path, "tiffsave");
            return;
        case Fixture::PngAlpha: {
            // Alpha 0 on the left half, 255 on the right.
            V x, mask, alpha, out;
            if (vips_xyz(&x.p, w, h, nullptr)) Die("xyz");
            V xb;
            if (vips_extract_band(x.p, &xb.p, 0, nullptr)) Die("band");
            // With w = 96 the threshold is 47: columns 0-47 give 0 and 48-95 give 255, which
            // becomes the alpha band.
            if (vips_more_const1(xb.p, &mask.p, w / 2 - 1, nullptr)) Die("more");
            if (vips_cast_uchar(mask.p, &alpha.p, nullptr)) Die("cast");
            if (vips_bandjoin2(photo.p, alpha.p, &out.p, nullptr)) Die("join");
            Save(out.p, path, "pngsave");
            return;
        }
        case Fixture::Png16: {
            V out;
            if (vips_colourspace(photo.p, &out.p, VIPS_INTERPRETATION_RGB16, nullptr)) Die("rgb16");
            Save(out.p, path, "pngsave");
            return;
        }
        case Fixture::CmykJpeg: {
            V out;
            // Converts from an sRGB profile to CMYK, so the JPEG holds four bands.
            if (vips_icc_transform(photo.p, &out.p, "cmyk", "input_profile", "srgb", nullptr)) Die("cmyk");
            Save(out.p, path, "jpegsave");
            return;
        }
        case Fixture::RotatedJpeg: {
            V out;
            if (vips_copy(photo.p, &out.p, nullptr)) Die("copy");
            // Only the orientation metadata changes; the pixels stay as they are.
            vips_image_set_int(out.p, VIPS_META_ORIENTATION, 6);
            Save(out.p, path, "jpegsave");
            return;
        }
        case Fixture::Gif: {
            // Two frames stacked as one tall image with a page height.
            V second, both;
            if (vips_invert(photo.p, &second.p, nullptr)) Die("invert");
            V second8;
            // The inverted frame is cast back to 8 bits so both frames share a band format before
            // they are joined.
            if (vips_cast_uchar(second.p, &second8.p, nullptr)) Die("cast");
            VipsImage* frames[2] = {photo.p, second8.p};
            // One frame across stacks the two frames vertically into 128 rows, and a page height
            // of 64 marks each frame.
            if (vips_arrayjoin(frames, &both.p, 2, "across", 1, nullptr)) Die("arrayjoin");
            vips_image_set_int(both.p, "page-height", h);
            Save(both.p, path, "gifsave");
            return;
        }
        case Fixture::Bmp: {
            // The BMP is made by the layer under test from a temporary PNG, which is deleted
            // afterwards.
            auto tmp = path;
            tmp += ".src.png";
            Save(photo.p, tmp, "pngsave");
            ConvertWithLayer(tmp, path, "BMP");
            std::filesystem::remove(tmp);
            return;
        }
        case Fixture::Truncated: {
            auto tmp = path;
            tmp += ".full.jpg";
            V big;
            // A larger 400 x 300 JPEG cut to half its byte length, so the file breaks off partway
            // through its data.
            big.p = Photo(400, 300);
            Save(big.p, tmp, "jpegsave");
            auto size = std::filesystem::file_size(tmp);
            std::filesystem::copy_file(tmp, path, std::filesystem::copy_options::overwrite_existing);
            std::filesystem::resize_file(path, size / 2);
            std::filesystem::remove(tmp);
            return;
        }
        case Fixture::TextAsJpg: {
            std::ofstream(path) << "This is not a picture, only a few words of text.\n";
            return;
        }
        case Fixture::Dng: {
            std::ofstream(path, std::ios::binary) << LinearDng(64, 48);
            return;
        }
        case Fixture::Heic: {
            if (vips_heifsave(photo.p, path.c_str(), "compression", VIPS_FOREIGN_HEIF_COMPRESSION_HEVC, nullptr))
                Die("heifsave");
            return;
        }
        case Fixture::Svg: {
            std::ofstream(path) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"30\">"
                                   "<rect width=\"40\" height=\"30\" fill=\"#c03\"/></svg>\n";
            return;
        }
        case Fixture::Emf: {
            std::ofstream(path, std::ios::binary) << SmallEmf();
            return;
        }
        case Fixture::Mat: {
            std::ofstream(path, std::ios::binary) << SmallMat();
            return;
        }
        case Fixture::Avs:
            SaveWithMagick(photo.p, path, "AVS");
            return;
        case Fixture::Mpc:
            SaveWithMagick(photo.p, path, "MPC");
            return;
        case Fixture::Cals:
            SaveWithMagick(photo.p, path, "CALS");
            return;
        case Fixture::Ico:
        case Fixture::Cur: {
            V small;
            // Icon and cursor files are written from the 32 x 32 top-left corner of the picture.
            if (vips_crop(photo.p, &small.p, 0, 0, 32, 32, nullptr)) Die("crop");
            SaveWithMagick(small.p, path, kind == Fixture::Ico ? "ICO" : "CUR");
            return;
        }
    }
}

Decoded DecodeFile(const std::filesystem::path& path) {
    InitImaging();
    Decoded d;
    // The loader is chosen from the file itself; with no loader, or a file that fails to open, d
    // is returned with ok still false.
    const char* cls = vips_foreign_find_load(path.c_str());
    if (!cls) {
        vips_error_clear();
        return d;
    }
    const char* nick = vips_nickname_find(g_type_from_name(cls));
    d.loader = nick ? nick : cls;
    V img;
    img.p = vips_image_new_from_file(path.c_str(), nullptr);
    if (!img.p) {
        vips_error_clear();
        return d;
    }
    d.width = vips_image_get_width(img.p);
    d.height = vips_image_get_height(img.p);
    d.bands = vips_image_get_bands(img.p);
    d.format = vips_image_get_format(img.p);
    d.interpretation = vips_image_get_interpretation(img.p);
    // palette is true whenever the loader set palette-bit-depth metadata, whatever its value.
    d.palette = vips_image_get_typeof(img.p, "palette-bit-depth") != 0;
    double* vec = nullptr;
    int n = 0;
    // ok becomes true only once pixel (0, 0) is read; at most four of its bands are kept.
    if (vips_getpoint(img.p, &vec, &n, 0, 0, nullptr) == 0) {
        for (int i = 0; i < n && i < 4; ++i) d.pixel[i] = vec[i];
        g_free(vec);
        d.ok = true;
    } else {
        vips_error_clear();
    }
    return d;
}

}  // namespace pressa::test
