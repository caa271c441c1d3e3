// What the written files hold beside the pixels: JPEG entropy coding (the Huffman re-coder
// against libjpeg's own optimisation, and the pixels against plain libjpeg output) and the
// metadata rule (the colour profile stays, everything else goes) for every output format.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <vips/vips.h>

#include "platform/imaging/img_convert.h"
#include "platform/imaging/jpeg_entropy.h"
#include "platform/imaging/png_palette.h"
#include "tests/platform/imaging/image_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using pressa::imaging::InsertJpegIccProfile;
using pressa::imaging::OptimiseJpegHuffman;
using pressa::imaging::RecompressPalettePng;

// Owns one VipsImage.
struct Img {
    // The owned image, or null; every libvips call that takes `&x.p` as its out parameter fills
    // it, and that reference is released once when the holder goes out of scope.
    VipsImage* p = nullptr;
    Img() = default;
    explicit Img(VipsImage* adopt) : p(adopt) {}
    // Copying is deleted so that two holders can never unref the same image.
    Img(const Img&) = delete;
    Img& operator=(const Img&) = delete;
    ~Img() {
        if (p) g_object_unref(p);
    }
};

// Takes ownership of a buffer from libvips (a save-to-buffer or write-to-memory result), copies
// its bytes and frees it with g_free, so callers never free the buffer themselves.
std::string VipsBlobToString(void* data, size_t len) {
    std::string s(static_cast<const char*>(data), len);
    g_free(data);
    return s;
}

// 8-bit picture of the given bands, read as `interpretation`; null on failure.
VipsImage* AsPicture(VipsImage** bands, int n, VipsInterpretation interpretation) {
    // The intermediate images are held in `Img` so they are released on every path, including an
    // early failure; only `out` passes to the caller, who must unref it.
    Img joined, u;
    VipsImage* out = nullptr;
    // The `||` chain stops at the first call that fails (non-zero), so a failed join never reaches
    // the cast.
    if (vips_bandjoin(bands, &joined.p, n, nullptr) || vips_cast_uchar(joined.p, &u.p, nullptr) ||
        vips_copy(u.p, &out, "interpretation", interpretation, nullptr))
        return nullptr;
    return out;
}

// A picture of the given kind: "noise" (colour noise, the worst case for the coder),
// "smooth" (a colour gradient, long runs of zeros), "grey" (one band).
VipsImage* Picture(const std::string& kind, int w, int h) {
    // Any kind other than "grey" or "smooth" falls through to the three-band colour noise at the
    // end.
    if (kind == "grey") {
        Img a;
        if (vips_gaussnoise(&a.p, w, h, "mean", 120.0, "sigma", 35.0, nullptr)) return nullptr;
        return AsPicture(&a.p, 1, VIPS_INTERPRETATION_B_W);
    }
    if (kind == "smooth") {
        Img x, a, b, y, z, sum;
        // vips_xyz gives each pixel its x and y as two bands. The bands are then scaled to 20 +
        // 200·x/w and 60 + 150·y/h. For w = 100 and x = 50, the first band is 20 + 100 = 120. The
        // third band is their sum, so all three vary smoothly.
        if (vips_xyz(&x.p, w, h, nullptr) || vips_extract_band(x.p, &a.p, 0, nullptr) ||
            vips_extract_band(x.p, &b.p, 1, nullptr) || vips_linear1(a.p, &y.p, 200.0 / w, 20.0, nullptr) ||
            vips_linear1(b.p, &z.p, 150.0 / h, 60.0, nullptr) || vips_add(y.p, z.p, &sum.p, nullptr))
            return nullptr;
        VipsImage* bands[3] = {y.p, z.p, sum.p};
        return AsPicture(bands, 3, VIPS_INTERPRETATION_sRGB);
    }
    // Each band has its own mean and spread, so the three channels differ and chroma carries real
    // detail.
    Img r, g, b;
    if (vips_gaussnoise(&r.p, w, h, "mean", 128.0, "sigma", 40.0, nullptr) ||
        vips_gaussnoise(&g.p, w, h, "mean", 100.0, "sigma", 30.0, nullptr) ||
        vips_gaussnoise(&b.p, w, h, "mean", 160.0, "sigma", 50.0, nullptr))
        return nullptr;
    VipsImage* bands[3] = {r.p, g.p, b.p};
    return AsPicture(bands, 3, VIPS_INTERPRETATION_sRGB);
}

// The decoded samples of an encoded picture, or empty when it does not decode.
std::string DecodedSamples(const std::string& bytes) {
    // An empty option string lets libvips detect the format from the bytes; a buffer it cannot
    // recognise gives null.
    Img in(vips_image_new_from_buffer(bytes.data(), bytes.size(), "", nullptr));
    if (!in.p) return {};
    size_t len = 0;
    void* mem = vips_image_write_to_memory(in.p, &len);
    if (!mem) return {};
    std::string s = VipsBlobToString(mem, len);
    // The "WxHxB:" prefix keeps two pictures of different size or band count from comparing equal
    // just because their raw bytes match.
    return std::to_string(vips_image_get_width(in.p)) + "x" + std::to_string(vips_image_get_height(in.p)) + "x" +
           std::to_string(vips_image_get_bands(in.p)) + ":" + s;
}

// The markers of a JPEG up to its scan, as their second bytes.
std::vector<int> JpegMarkers(const std::string& jpeg) {
    std::vector<int> markers;
    // Decoding starts at offset 2, skipping the start-of-image marker FF D8, which has no length
    // field.
    size_t pos = 2;
    // The loop stops on a byte that is not a marker prefix, or when fewer than four bytes remain
    // to hold a marker and its length.
    while (pos + 4 <= jpeg.size() && uint8_t(jpeg[pos]) == 0xFF) {
        const int m = uint8_t(jpeg[pos + 1]);
        markers.push_back(m);
        if (m == 0xDA) break;
        // A segment's big-endian length counts its own two length bytes but not the two marker
        // bytes. A DQT with length 67 therefore moves `pos` on by 69.
        pos += 2 + ((uint8_t(jpeg[pos + 2]) << 8) | uint8_t(jpeg[pos + 3]));
    }
    return markers;
}

// The comparison starts at the start-of-scan marker, so the table and header segments before it
// may differ while the scan header and entropy-coded data must match exactly.
std::string FromScan(const std::string& jpeg) { return jpeg.substr(jpeg.find("\xFF\xDA")); }

class OutputBytesTest : public ::testing::Test {
protected:
    // The imaging library is set up before every test, so each one can call libvips straight away.
    void SetUp() override { pressa::test::InitImaging(); }
    pressa::test::TempDir dir{"pressa-output-bytes"};
};

// ---- The Huffman re-coder ---------------------------------------------------------------

TEST_F(OutputBytesTest, RecodedJpegHasLibjpegsOptimalTablesAndTheSameCoefficients) {
    struct Case {
        const char* kind;
        int width, height, quality;
    };
    const Case cases[] = {
        {"noise", 97, 61, 35},  // 4:2:0 with partial blocks and MCUs
        {"noise", 640, 480, 21}, {"smooth", 1200, 800, 35},
        {"smooth", 333, 17, 75}, {"grey", 203, 129, 35},  // one component, not interleaved
        {"noise", 64, 64, 95},                            // no chroma subsampling
        {"noise", 1, 1, 35},     {"smooth", 8, 8, 1},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(std::string(tc.kind) + " " + std::to_string(tc.width) + "x" + std::to_string(tc.height) + " Q" +
                     std::to_string(tc.quality));
        Img pic(Picture(tc.kind, tc.width, tc.height));
        ASSERT_NE(pic.p, nullptr);
        void* data = nullptr;
        size_t len = 0;
        // `plain` is libjpeg's default coding with its standard Huffman tables; strip keeps
        // metadata segments out of both files.
        ASSERT_EQ(vips_jpegsave_buffer(pic.p, &data, &len, "Q", tc.quality, "strip", TRUE, nullptr), 0);
        const std::string plain = VipsBlobToString(data, len);
        // The same picture at the same quality with optimize_coding: libjpeg's own optimal tables,
        // the result the re-coder must reproduce.
        ASSERT_EQ(
            vips_jpegsave_buffer(pic.p, &data, &len, "Q", tc.quality, "strip", TRUE, "optimize_coding", TRUE, nullptr),
            0);
        const std::string libjpeg = VipsBlobToString(data, len);

        std::string recoded;
        // The re-coder starts from the default-coded file and must reach the optimised scan on its
        // own.
        ASSERT_TRUE(OptimiseJpegHuffman(plain, recoded));
        // Same symbols under the same tables: the scan is byte for byte libjpeg's; the
        // tables travel in one marker instead of one each.
        EXPECT_EQ(FromScan(recoded), FromScan(libjpeg));
        // The re-coded file may be smaller than libjpeg's because all its tables share one DHT
        // marker; it must never be larger.
        EXPECT_LE(recoded.size(), libjpeg.size());
        EXPECT_EQ(DecodedSamples(recoded), DecodedSamples(plain));
        // This guards against both sides failing to decode and comparing equal as two empty
        // strings.
        EXPECT_FALSE(DecodedSamples(recoded).empty());
    }
}

TEST_F(OutputBytesTest, RecoderLeavesStreamsItDoesNotHandleUntouched) {
    Img pic(Picture("noise", 120, 80));
    ASSERT_NE(pic.p, nullptr);
    void* data = nullptr;
    size_t len = 0;
    // "interlace" makes libjpeg write a progressive file, which the re-coder must refuse.
    ASSERT_EQ(vips_jpegsave_buffer(pic.p, &data, &len, "Q", 50, "interlace", TRUE, nullptr), 0);
    const std::string progressive = VipsBlobToString(data, len);
    ASSERT_EQ(vips_jpegsave_buffer(pic.p, &data, &len, "Q", 50, "strip", TRUE, nullptr), 0);
    const std::string plain = VipsBlobToString(data, len);

    std::string withRestarts = plain;  // a restart interval of 4 MCUs before the scan
    // FF DD is the restart-interval marker. Its payload 00 04 is the segment length (4) and the
    // next 00 04 is the interval of 4 MCUs; it goes just before the start of scan.
    withRestarts.insert(withRestarts.find("\xFF\xDA"), std::string("\xFF\xDD\x00\x04\x00\x04", 6));
    std::string extraScanData = plain;
    // Sixteen bytes of filler land just before the final two bytes (the end-of-image marker),
    // leaving coded data after the last block.
    extraScanData.insert(extraScanData.size() - 2, std::string(16, '\x12'));
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"progressive", progressive},
        {"restart interval", withRestarts},
        {"cut in half", plain.substr(0, plain.size() / 2)},
        {"cut before the end marker", plain.substr(0, plain.size() - 2)},
        {"coded data after the last block", extraScanData},
        {"no JPEG", "GIF89a not a jpeg"},
        {"empty", ""},
        {"start marker only", "\xFF\xD8"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        // A sentinel value: a refusal must leave the output string exactly as it was, not cleared
        // or half-written.
        std::string out = "untouched";
        EXPECT_FALSE(OptimiseJpegHuffman(tc.bytes, out));
        EXPECT_EQ(out, "untouched");
    }
}

TEST_F(OutputBytesTest, ColourProfileIsSplitOverAsManyMarkersAsItNeeds) {
    Img pic(Picture("noise", 32, 24));
    void* data = nullptr;
    size_t len = 0;
    ASSERT_EQ(vips_jpegsave_buffer(pic.p, &data, &len, "Q", 50, "strip", TRUE, nullptr), 0);
    const std::string plain = VipsBlobToString(data, len);
    // A profile segment carries 14 bytes of header in an APP2 marker whose payload is at most
    // 65533 bytes, so one marker holds at most 65519 bytes. The sizes 65519 and 65520 straddle the
    // split into two markers, and 200000 needs four.
    for (size_t size : {size_t(3000), size_t(65519), size_t(65520), size_t(200000)}) {
        SCOPED_TRACE(size);
        std::string profile(size, '\0');
        // A filler that varies from byte to byte, so a segment dropped, repeated or reordered
        // would change the bytes read back.
        for (size_t i = 0; i < size; ++i) profile[i] = char((i * 7919) >> 3);
        std::string jpeg = plain;
        ASSERT_TRUE(InsertJpegIccProfile(jpeg, profile.data(), profile.size()));
        Img back(vips_image_new_from_buffer(jpeg.data(), jpeg.size(), "", nullptr));
        ASSERT_NE(back.p, nullptr);
        const void* read = nullptr;
        size_t readLen = 0;
        ASSERT_EQ(vips_image_get_blob(back.p, VIPS_META_ICC_NAME, &read, &readLen), 0);
        EXPECT_EQ(std::string(static_cast<const char*>(read), readLen), profile);
        EXPECT_EQ(DecodedSamples(jpeg), DecodedSamples(plain));
    }
    std::string jpeg = plain;
    // A zero-length profile is refused, as is a buffer that is not a JPEG.
    EXPECT_FALSE(InsertJpegIccProfile(jpeg, "x", 0));
    std::string notJpeg = "abc";
    EXPECT_FALSE(InsertJpegIccProfile(notJpeg, "x", 1));
}

// ---- Palette PNG packing ----------------------------------------------------------------

// Vertical stripes of `colours` flat colours.
VipsImage* Stripes(int colours, int w, int h) {
    Img x, idx, r, g, b;
    // Band 0 of vips_xyz is each pixel's x coordinate.
    if (vips_xyz(&x.p, w, h, nullptr) || vips_extract_band(x.p, &idx.p, 0, nullptr)) return nullptr;
    Img scaled, band;
    // Scaling x by colours/w and flooring gives a stripe number from 0 to colours−1. For 5 colours
    // and w = 300, x = 299 gives 4.98, floored to 4. Each channel is a different linear function
    // of that stripe number, so each stripe gets its own colour.
    if (vips_linear1(idx.p, &scaled.p, double(colours) / w, 0.0, nullptr) || vips_floor(scaled.p, &band.p, nullptr) ||
        vips_linear1(band.p, &r.p, 255.0 / std::max(1, colours - 1), 0.0, nullptr) ||
        vips_linear1(band.p, &g.p, 37.0, 11.0, nullptr) || vips_linear1(band.p, &b.p, -13.0, 240.0, nullptr))
        return nullptr;
    VipsImage* bands[3] = {r.p, g.p, b.p};
    return AsPicture(bands, 3, VIPS_INTERPRETATION_sRGB);
}

// Byte 24 of a PNG is the IHDR bit depth: 8 signature bytes, the chunk's length and type (8
// bytes), then width and height (8 bytes). Files too short to hold it give −1.
int PngBitDepth(const std::string& png) { return png.size() > 24 ? uint8_t(png[24]) : -1; }

// The picture as libvips writes a palette PNG with 8-bit indices; empty on failure.
std::string PalettePng(VipsImage* pic, int compression, int quality, double dither) {
    void* data = nullptr;
    size_t len = 0;
    // "bitdepth" 8 forces 8-bit indices, even when the palette would fit in fewer bits.
    if (vips_pngsave_buffer(pic, &data, &len, "compression", compression, "palette", TRUE, "Q", quality, "dither",
                            dither, "bitdepth", 8, nullptr))
        return {};
    return VipsBlobToString(data, len);
}

TEST_F(OutputBytesTest, SmallPalettesAreStoredInFewerBitsWithTheSamePixels) {
    struct Case {
        int colours, width, height, depth;
    };
    const Case cases[] = {{2, 13, 9, 1},     {3, 101, 40, 2}, {4, 64, 64, 2},
                          {10, 333, 120, 4}, {16, 47, 31, 4}, {40, 200, 50, 8}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(std::to_string(tc.colours) + " colours, " + std::to_string(tc.width) + " wide");
        Img pic(Stripes(tc.colours, tc.width, tc.height));
        ASSERT_NE(pic.p, nullptr);
        // zlib level 9 with 8-bit indices: the smallest file libvips makes without packing, and
        // the size limit for the packed one.
        const std::string eight = PalettePng(pic.p, 9, 100, 0.0);
        // Level 1 matches the converter's fast input to the re-coder.
        const std::string fast = PalettePng(pic.p, 1, 100, 0.0);
        ASSERT_EQ(PngBitDepth(eight), 8);
        ASSERT_FALSE(fast.empty());
        std::string packed;
        // Expected depths follow the palette size: 2 colours take 1 bit, 3 or 4 take 2, up to 16
        // take 4, and 40 stay at 8.
        ASSERT_TRUE(RecompressPalettePng(fast, packed));
        EXPECT_EQ(PngBitDepth(packed), tc.depth);
        // Never larger than libvips' own file at its best level.
        EXPECT_LE(packed.size(), eight.size());
        EXPECT_EQ(DecodedSamples(packed), DecodedSamples(eight));
        EXPECT_FALSE(DecodedSamples(packed).empty());
    }
    Img grey(Picture("grey", 40, 30));
    void* data = nullptr;
    size_t len = 0;
    ASSERT_EQ(vips_pngsave_buffer(grey.p, &data, &len, nullptr), 0);
    const std::string notPalette = VipsBlobToString(data, len);
    Img few(Stripes(3, 40, 30));
    ASSERT_EQ(vips_pngsave_buffer(few.p, &data, &len, "palette", TRUE, "bitdepth", 8, nullptr), 0);
    const std::string palette = VipsBlobToString(data, len);
    // A non-palette grey PNG, a palette file cut in half, a bare signature and empty input must
    // all be refused without touching the output.
    for (const std::string& bytes :
         {notPalette, palette.substr(0, palette.size() / 2), std::string("\x89PNG"), std::string()}) {
        std::string out = "untouched";
        EXPECT_FALSE(RecompressPalettePng(bytes, out));
        EXPECT_EQ(out, "untouched");
    }
}

// ---- Through the converter ---------------------------------------------------------------

struct Converted {
    // The conversion result and the converter's last error text, which is captured even on
    // success.
    bool ok = false;
    std::string error;
};

Converted Convert(const fs::path& in, const fs::path& out, const char* format, int quality, bool postLoad) {
    // The converter is used in a fixed order: Read, the optional post-load step, PrepareFormat,
    // SetQuality and Write; then it is released.
    IImgConvert* c = CrceateImgConvert();
    Converted r;
    r.ok = c->Read(in.c_str());
    // The post-load step's own result is not checked; only the steps after it decide `ok`.
    if (r.ok && postLoad) c->PostLoadStep();
    // The `&&` chain skips every later step once one fails, so a failed read never writes a file.
    r.ok = r.ok && c->PrepareFormat(format) && c->SetQuality(quality, format, 0) && c->Write(out.c_str());
    // The error text is read before ReleaseImgConvert, while the converter still exists.
    r.error = c->GetLastError();
    ReleaseImgConvert(c);
    return r;
}

// JPEG output decodes to exactly what libjpeg's plain coding of the same picture gives: the
// entropy coding and the markers changed, no coefficient did.
TEST_F(OutputBytesTest, JpegOutputHasThePixelsOfPlainLibjpegCodingInFewerBytes) {
    struct Case {
        const char* name;
        const char* kind;
        int width, height;
        const char* saver;  // how the source is stored
        int quality;
    };
    const Case cases[] = {
        {"photo.jpg", "noise", 1200, 800, "jpeg", 35},      {"small.jpg", "noise", 97, 61, "jpeg", 21},
        {"wallpaper.png", "smooth", 1600, 1000, "png", 35}, {"grey.png", "grey", 300, 200, "png", 49},
        {"alpha.png", "noise", 200, 150, "png-alpha", 35},  {"turned.jpg", "noise", 96, 64, "jpeg-turned", 35},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        Img pic(Picture(tc.kind, tc.width, tc.height));
        ASSERT_NE(pic.p, nullptr);
        const fs::path source = dir / tc.name;
        const std::string saver = tc.saver;
        // `stored` holds the pixels the converter is expected to encode, which may differ from
        // `pic` after flattening, lossy storage or rotation.
        Img stored;  // the picture the reference codes: as the converter must see it
        // Alpha rises across the width from 0 to nearly 255. The reference is that picture
        // flattened onto white, the result a JPEG without alpha must match.
        if (saver == "png-alpha") {
            Img alpha, withAlpha;
            ASSERT_EQ(vips_black(&alpha.p, tc.width, tc.height, nullptr), 0);
            Img ramp;
            ASSERT_EQ(vips_xyz(&ramp.p, tc.width, tc.height, nullptr), 0);
            Img x, a8;
            ASSERT_EQ(vips_extract_band(ramp.p, &x.p, 0, nullptr), 0);
            // "uchar" makes the ramp 8-bit, so it can join the 8-bit picture as a fourth band.
            ASSERT_EQ(vips_linear1(x.p, &a8.p, 255.0 / tc.width, 0.0, "uchar", TRUE, nullptr), 0);
            ASSERT_EQ(vips_bandjoin2(pic.p, a8.p, &withAlpha.p, nullptr), 0);
            ASSERT_EQ(vips_pngsave(withAlpha.p, source.c_str(), nullptr), 0);
            double white[3] = {255, 255, 255};
            VipsArrayDouble* bg = vips_array_double_new(white, 3);
            ASSERT_EQ(vips_flatten(withAlpha.p, &stored.p, "background", bg, nullptr), 0);
            vips_area_unref(VIPS_AREA(bg));
        } else if (saver == "png") {
            ASSERT_EQ(vips_pngsave(pic.p, source.c_str(), nullptr), 0);
            // The PNG is reloaded rather than reused, so the reference codes exactly what was
            // stored.
            stored.p = vips_image_new_from_file(source.c_str(), nullptr);
        } else {
            Img copy;
            ASSERT_EQ(vips_copy(pic.p, &copy.p, nullptr), 0);
            // Orientation 6 asks a viewer to turn the picture 90 degrees clockwise. The reference
            // is turned the same way, so the converter must turn it upright.
            if (saver == "jpeg-turned") vips_image_set_int(copy.p, VIPS_META_ORIENTATION, 6);
            ASSERT_EQ(vips_jpegsave(copy.p, source.c_str(), "Q", 92, nullptr), 0);
            Img loaded(vips_image_new_from_file(source.c_str(), nullptr));
            // The JPEG source is decoded again because its Q92 coding has already altered the
            // pixels the converter will read.
            if (saver == "jpeg-turned") ASSERT_EQ(vips_rot(loaded.p, &stored.p, VIPS_ANGLE_D90, nullptr), 0);
            else ASSERT_EQ(vips_copy(loaded.p, &stored.p, nullptr), 0);
        }
        ASSERT_NE(stored.p, nullptr);
        void* data = nullptr;
        size_t len = 0;
        // The reference keeps libjpeg's default coding at the case's quality, so matching samples
        // mean every coefficient survived.
        ASSERT_EQ(vips_jpegsave_buffer(stored.p, &data, &len, "Q", tc.quality, nullptr), 0);
        const std::string reference = VipsBlobToString(data, len);

        const fs::path out = dir / (std::string(tc.name) + ".out.jpg");
        const Converted r = Convert(source, out, "JPG", tc.quality, true);
        ASSERT_TRUE(r.ok) << r.error;
        const std::string written = pressa::test::read_file(out);
        EXPECT_EQ(DecodedSamples(written), DecodedSamples(reference));
        EXPECT_FALSE(DecodedSamples(written).empty());
        // Strictly smaller: optimised entropy coding and the dropped markers must save at least a
        // few bytes.
        EXPECT_LT(written.size(), reference.size());
    }
}

// Still WebP pictures are decoded by the layer itself (into one buffer): the pixels must be
// libvips' own, with and without alpha, lossy and lossless; animations stay with libvips.
TEST_F(OutputBytesTest, WebpInputsDecodeToLibvipsPixels) {
    struct Case {
        const char* name;
        bool alpha, lossless, animated;
    };
    const Case cases[] = {{"rgb.webp", false, false, false},
                          {"rgba.webp", true, false, false},
                          {"lossless.webp", false, true, false},
                          {"lossless-alpha.webp", true, true, false},
                          {"animated.webp", false, false, true}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        Img pic(Picture("noise", 150, 100));
        Img src;
        if (tc.alpha) {
            Img ramp, x, a8;
            ASSERT_EQ(vips_xyz(&ramp.p, 150, 100, nullptr), 0);
            ASSERT_EQ(vips_extract_band(ramp.p, &x.p, 0, nullptr), 0);
            // 1.7·x over x < 150 gives alpha from 0 to 253, so each column has its own level.
            ASSERT_EQ(vips_linear1(x.p, &a8.p, 1.7, 0.0, "uchar", TRUE, nullptr), 0);
            ASSERT_EQ(vips_bandjoin2(pic.p, a8.p, &src.p, nullptr), 0);
        } else if (tc.animated) {
            Img second(Picture("smooth", 150, 100)), stacked;
            VipsImage* frames[2] = {pic.p, second.p};
            // Frames are stacked vertically ("across" 1), and page-height 100 tells the WebP saver
            // to cut them into two frames of 100 ms each.
            ASSERT_EQ(vips_arrayjoin(frames, &stacked.p, 2, "across", 1, nullptr), 0);
            ASSERT_EQ(vips_copy(stacked.p, &src.p, nullptr), 0);
            vips_image_set_int(src.p, VIPS_META_PAGE_HEIGHT, 100);
            int delays[2] = {100, 100};
            vips_image_set_array_int(src.p, "delay", delays, 2);
        } else {
            ASSERT_EQ(vips_copy(pic.p, &src.p, nullptr), 0);
        }
        const fs::path in = dir / tc.name;
        ASSERT_EQ(vips_webpsave(src.p, in.c_str(), "Q", 60, "lossless", tc.lossless, nullptr), 0);
        // libvips loads only page 0 unless asked for more, so an animation's reference is its
        // first frame.
        Img expected(vips_image_new_from_file(in.c_str(), nullptr));  // the first frame only
        ASSERT_NE(expected.p, nullptr);
        void* data = nullptr;
        size_t len = 0;
        ASSERT_EQ(vips_pngsave_buffer(expected.p, &data, &len, nullptr), 0);
        const std::string reference = VipsBlobToString(data, len);

        const fs::path out = dir / (std::string(tc.name) + ".png");
        // PNG32 is requested for alpha cases so the alpha band is kept; PNG24 is used otherwise.
        const Converted r = Convert(in, out, tc.alpha ? "PNG32" : "PNG24", 100, true);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(DecodedSamples(pressa::test::read_file(out)), DecodedSamples(reference));
    }
}

// The image module and the Office compressor write PNG as palette pictures: a picture of
// few colours comes out in fewer bits, with the pixels of libvips' own palette coding.
TEST_F(OutputBytesTest, PalettePngOutputHasThePixelsOfLibvipsPaletteCoding) {
    Img pic(Stripes(5, 300, 200));
    const fs::path in = dir / "stripes.png";
    ASSERT_EQ(vips_pngsave(pic.p, in.c_str(), nullptr), 0);
    // The reference is level 9 with dithering 1.0 at quality 35, the same quality passed to the
    // converter below.
    const std::string reference = PalettePng(pic.p, 9, 35, 1.0);
    ASSERT_FALSE(reference.empty());
    const fs::path out = dir / "stripes.out.png";
    // No post-load step, as the converter is driven when writing a palette PNG.
    const Converted r = Convert(in, out, "PNG", 35, false);
    ASSERT_TRUE(r.ok) << r.error;
    const std::string written = pressa::test::read_file(out);
    // Five colours do not fit 2 bits (four entries), so 4 bits is the smallest depth.
    EXPECT_EQ(PngBitDepth(written), 4);
    EXPECT_LT(written.size(), reference.size());
    EXPECT_EQ(DecodedSamples(written), DecodedSamples(reference));
}

// A 24-bit BMP file of the given pixels (RGB rows, top first).
std::string Bmp24(const std::vector<uint8_t>& rgb, int w, int h, bool topDown, int infoSize) {
    auto le = [](std::string& s, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) s += char((v >> (8 * i)) & 0xFF);
    };
    // Each BMP row is padded to a multiple of 4 bytes. For w = 97: 291 bytes round up to 292.
    const uint32_t rowBytes = (uint32_t(w) * 3 + 3) / 4 * 4;
    std::string f = "BM";
    // The file header holds the total size, four reserved zero bytes and the offset of the pixels,
    // which start right after both headers.
    le(f, 14 + infoSize + rowBytes * h, 4);
    le(f, 0, 4);
    le(f, 14 + infoSize, 4);
    le(f, infoSize, 4);
    le(f, uint32_t(w), 4);
    // A negative height marks rows stored top first; a positive height stores the bottom row
    // first.
    le(f, uint32_t(topDown ? -h : h), 4);
    le(f, 1, 2);
    le(f, 24, 2);
    le(f, 0, 4);  // no compression
    le(f, rowBytes * h, 4);
    // 2835 pixels per metre in each direction, about 72 dots per inch; the two zeros after it
    // leave the colour-table counts empty.
    le(f, 2835, 4);
    le(f, 2835, 4);
    le(f, 0, 4);
    le(f, 0, 4);
    // For a 124-byte header, 16 bytes of masks and 4 bytes of colour space leave 64 zero bytes;
    // for 108 bytes they leave 48.
    if (infoSize > 40) {  // version 4 and 5: channel masks, then the colour space: sRGB
        f.append(16, '\0');
        le(f, 0x73524742, 4);
        f.append(size_t(infoSize - 40 - 16 - 4), '\0');
    }
    for (int row = 0; row < h; ++row) {
        // In bottom-up files, the first row written is the picture's last row.
        const int y = topDown ? row : h - 1 - row;
        std::string line;
        for (int x = 0; x < w; ++x) {
            const uint8_t* px = &rgb[size_t(3 * (y * w + x))];
            // BMP stores each pixel as blue, green, red, the reverse of the RGB input.
            line += char(px[2]);
            line += char(px[1]);
            line += char(px[0]);
        }
        line.resize(rowBytes, '\0');
        f += line;
    }
    return f;
}

// Plain 24-bit BMP files are read by the layer itself: the pixels must be the file's, in
// three bands, or in one when every pixel is grey (as ImageMagick's reading gave them).
TEST_F(OutputBytesTest, PlainBmpFilesReadToTheirOwnPixels) {
    struct Case {
        const char* name;
        int width, height;
        bool topDown, grey;
        int infoSize;
    };
    const Case cases[] = {{"odd.bmp", 97, 61, false, false, 40},
                          {"topdown.bmp", 64, 33, true, false, 40},
                          {"grey.bmp", 30, 20, false, true, 40},
                          {"v5.bmp", 51, 17, false, false, 124},
                          {"v4-grey-topdown.bmp", 5, 3, true, true, 108}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        std::vector<uint8_t> rgb(size_t(3 * tc.width * tc.height));
        // A multiplicative hash scatters the sample values, so a shifted row, a swapped channel or
        // a lost padding byte changes the result.
        for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t((i * 2654435761u) >> 13);
        if (tc.grey)
            for (size_t i = 0; i < rgb.size(); i += 3) rgb[i + 1] = rgb[i + 2] = rgb[i];
        std::string file = Bmp24(rgb, tc.width, tc.height, tc.topDown, tc.infoSize);
        const fs::path in = dir.write(tc.name, file);
        const fs::path out = dir / (std::string(tc.name) + ".png");
        const Converted r = Convert(in, out, "PNG", 100, true);
        ASSERT_TRUE(r.ok) << r.error;
        Img back(vips_image_new_from_file(out.c_str(), nullptr));
        ASSERT_NE(back.p, nullptr);
        ASSERT_EQ(vips_image_get_bands(back.p), tc.grey ? 1 : 3);
        size_t len = 0;
        void* mem = vips_image_write_to_memory(back.p, &len);
        const std::string samples = VipsBlobToString(mem, len);
        std::string expected;
        // For grey files, every third byte (the red channel) is the expected single band;
        // otherwise all three channels are expected in file order.
        for (size_t i = 0; i < rgb.size(); i += tc.grey ? 3 : 1) expected += char(rgb[i]);
        EXPECT_EQ(samples, expected);
    }
}

// A camera picture with everything a camera and an editor leave in it.
fs::path MakeTaggedJpeg(const fs::path& path, std::string& profile) {
    Img pic(Picture("noise", 96, 64));
    Img tagged;
    // An empty path signals that any step failed; the caller asserts on it.
    if (vips_copy(pic.p, &tagged.p, nullptr)) return {};
    Img thumb(Picture("noise", 16, 12));
    void* data = nullptr;
    size_t len = 0;
    if (vips_jpegsave_buffer(thumb.p, &data, &len, "Q", 80, "strip", TRUE, nullptr)) return {};
    const std::string preview = VipsBlobToString(data, len);
    // The thumbnail, camera fields, orientation, XMP and IPTC are all set as image fields, which
    // the JPEG saver writes out because strip is not requested.
    vips_image_set_blob_copy(tagged.p, "jpeg-thumbnail-data", preview.data(), preview.size());
    vips_image_set_string(tagged.p, "exif-ifd0-Make", "PressaCam");
    vips_image_set_string(tagged.p, "exif-ifd0-Model", "Test Body");
    vips_image_set_string(tagged.p, "exif-ifd2-DateTimeOriginal", "2021:05:01 10:00:00");
    vips_image_set_int(tagged.p, VIPS_META_ORIENTATION, 6);
    const std::string xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF/></x:xmpmeta>";
    vips_image_set_blob_copy(tagged.p, VIPS_META_XMP_NAME, xmp.data(), xmp.size());
    // A Photoshop resource block holding one IPTC record, as editors write it.
    const std::string record = std::string("\x1c\x02\x78\x00\x05", 5) + "Title";
    // Two 24-byte headers precede a single-byte record length, which fits because the record is
    // well under 256 bytes.
    const std::string iptc = std::string("Photoshop 3.0\0008BIM\x04\x04\0\0\0\0\0", 24) + char(record.size()) + record;
    vips_image_set_blob_copy(tagged.p, VIPS_META_IPTC_NAME, iptc.data(), iptc.size());
    VipsBlob* srgb = nullptr;
    // The out parameter receives a copy of the built-in profile's exact bytes, so outputs can be
    // compared with it byte for byte.
    if (vips_profile_load("srgb", &srgb, nullptr)) return {};
    size_t profileLen = 0;
    const void* profileData = vips_blob_get(srgb, &profileLen);
    profile.assign(static_cast<const char*>(profileData), profileLen);
    vips_image_set_blob_copy(tagged.p, VIPS_META_ICC_NAME, profile.data(), profile.size());
    vips_area_unref(VIPS_AREA(srgb));
    // The save uses Q92 without strip, so every field above reaches the file.
    if (vips_jpegsave(tagged.p, path.c_str(), "Q", 92, nullptr)) return {};
    return path;
}

// Every output keeps the colour profile, is turned upright and holds nothing else of the
// source: no EXIF (camera, dates, the preview picture), XMP, IPTC or orientation. The
// Office compressor writes its pictures without the post-load step, as JPEG and palette PNG.
TEST_F(OutputBytesTest, OutputsKeepTheColourProfileAndDropEveryOtherField) {
    std::string profile;
    const fs::path source = MakeTaggedJpeg(dir / "camera.jpg", profile);
    ASSERT_FALSE(source.empty()) << vips_error_buffer();
    {
        Img in(vips_image_new_from_file(source.c_str(), nullptr));
        // These checks confirm that the fixture really carries each field, so an absence in the
        // outputs proves something.
        ASSERT_TRUE(vips_image_get_typeof(in.p, "jpeg-thumbnail-data"));  // the fixture has it all
        ASSERT_TRUE(vips_image_get_typeof(in.p, VIPS_META_XMP_NAME));
        ASSERT_TRUE(vips_image_get_typeof(in.p, VIPS_META_IPTC_NAME));
        ASSERT_NE(pressa::test::read_file(source).find("PressaCam"), std::string::npos);
    }
    struct Case {
        const char* format;
        int quality;
        bool postLoad;
        bool profileKept;
    };
    // JPG and PNG appear both with and without the post-load step. Every case here expects the
    // profile kept.
    const Case cases[] = {
        {"JPG", 35, true, true},    {"JPG", 60, false, true}, {"PNG", 35, false, true}, {"PNG", 100, true, true},
        {"PNG32", 100, true, true}, {"WEBP", 50, true, true}, {"TIFF", 50, true, true}, {"BMP", 50, true, true},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(std::string(tc.format) + " Q" + std::to_string(tc.quality) + (tc.postLoad ? " post-load" : ""));
        const fs::path out = dir / (std::string("out.") + tc.format);
        const Converted r = Convert(source, out, tc.format, tc.quality, tc.postLoad);
        ASSERT_TRUE(r.ok) << r.error;
        Img back(vips_image_new_from_file(out.c_str(), nullptr));
        ASSERT_NE(back.p, nullptr);
        // The source is 96×64 with orientation 6, so an upright output is 64 wide and 96 high.
        EXPECT_EQ(vips_image_get_width(back.p), 64);
        EXPECT_EQ(vips_image_get_height(back.p), 96);
        gchar** fields = vips_image_get_fields(back.p);
        // Field names come as a null-terminated array that must be freed with g_strfreev.
        for (gchar** f = fields; *f; ++f) {
            const std::string name = *f;
            // rfind(…, 0) returning 0 means the name starts with "exif-".
            EXPECT_NE(name.rfind("exif-", 0), 0u) << name;
            EXPECT_NE(name, "jpeg-thumbnail-data");
            EXPECT_NE(name, VIPS_META_XMP_NAME);
            EXPECT_NE(name, VIPS_META_IPTC_NAME);
            EXPECT_EQ(name.find("comment"), std::string::npos) << name;
            // An orientation field may remain only as 1, the upright value.
            if (name == VIPS_META_ORIENTATION) {
                int orientation = 0;
                vips_image_get_int(back.p, VIPS_META_ORIENTATION, &orientation);
                EXPECT_EQ(orientation, 1);
            }
        }
        g_strfreev(fields);
        const void* kept = nullptr;
        size_t keptLen = 0;
        if (tc.profileKept) {
            ASSERT_EQ(vips_image_get_blob(back.p, VIPS_META_ICC_NAME, &kept, &keptLen), 0);
            EXPECT_EQ(std::string(static_cast<const char*>(kept), keptLen), profile);
        }
        const std::string bytes = pressa::test::read_file(out);
        EXPECT_EQ(bytes.find("PressaCam"), std::string::npos);
        EXPECT_EQ(bytes.find("xmpmeta"), std::string::npos);
        if (std::string(tc.format) == "JPG") {
            // Tables, frame, scan and the profile's APP2: no JFIF, EXIF, XMP or IPTC marker.
            const std::vector<int> markers = JpegMarkers(bytes);
            const std::set<int> seen(markers.begin(), markers.end());
            // SOF0, DHT, SOS, DQT and APP2 only. The list starts after SOI and stops at the scan,
            // so any APP0, APP1, APP13 or COM would show here.
            EXPECT_EQ(seen, (std::set<int>{0xC0, 0xC4, 0xDA, 0xDB, 0xE2}));
        }
    }
}

}  // namespace
