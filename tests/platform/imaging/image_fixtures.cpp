#include "tests/platform/imaging/image_fixtures.h"

#include <fstream>
#include <stdexcept>

#include <vips/vips.h>

#include "platform/imaging/img_convert.h"

namespace pressa::test {
namespace {

struct V {
    VipsImage* p = nullptr;
    ~V() { if (p) g_object_unref(p); }
};

[[noreturn]] void Die(const std::string& what) {
    std::string err = vips_error_buffer();
    vips_error_clear();
    throw std::runtime_error(what + ": " + err);
}

// Colour noise over a gradient: compresses like a detailed photograph.
VipsImage* Photo(int w, int h) {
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
    bool ok = c->Read(from.c_str()) && c->PrepareFormat(format) && c->SetQuality(100, format, 0) &&
              c->Write(to.c_str());
    std::string err = c->GetLastError();
    ReleaseImgConvert(c);
    if (!ok) throw std::runtime_error("layer conversion failed: " + err);
}

}  // namespace

void MakeNoiseJpeg(const std::filesystem::path& path, int width, int height, int quality) {
    OnInitMagick("pressa-test", "", 0);
    V img;
    img.p = Photo(width, height);
    Save(img.p, path, "jpegsave", quality);
}

void MakeFixture(Fixture kind, const std::filesystem::path& path) {
    OnInitMagick("pressa-test", "", 0);
    const int w = 96, h = 64;
    V photo;
    photo.p = Photo(w, h);
    switch (kind) {
        case Fixture::Jpeg: Save(photo.p, path, "jpegsave"); return;
        case Fixture::Webp: Save(photo.p, path, "webpsave"); return;
        case Fixture::Tiff: Save(photo.p, path, "tiffsave"); return;
        case Fixture::PngAlpha: {
            // Alpha 0 on the left half, 255 on the right.
            V x, mask, alpha, out;
            if (vips_xyz(&x.p, w, h, nullptr)) Die("xyz");
            V xb;
            if (vips_extract_band(x.p, &xb.p, 0, nullptr)) Die("band");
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
            if (vips_icc_transform(photo.p, &out.p, "cmyk", "input_profile", "srgb", nullptr)) Die("cmyk");
            Save(out.p, path, "jpegsave");
            return;
        }
        case Fixture::RotatedJpeg: {
            V out;
            if (vips_copy(photo.p, &out.p, nullptr)) Die("copy");
            vips_image_set_int(out.p, VIPS_META_ORIENTATION, 6);
            Save(out.p, path, "jpegsave");
            return;
        }
        case Fixture::Gif: {
            // Two frames stacked as one tall image with a page height.
            V second, both;
            if (vips_invert(photo.p, &second.p, nullptr)) Die("invert");
            V second8;
            if (vips_cast_uchar(second.p, &second8.p, nullptr)) Die("cast");
            VipsImage* frames[2] = {photo.p, second8.p};
            if (vips_arrayjoin(frames, &both.p, 2, "across", 1, nullptr)) Die("arrayjoin");
            vips_image_set_int(both.p, "page-height", h);
            Save(both.p, path, "gifsave");
            return;
        }
        case Fixture::Bmp: {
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
    }
}

Decoded DecodeFile(const std::filesystem::path& path) {
    OnInitMagick("pressa-test", "", 0);
    Decoded d;
    const char* cls = vips_foreign_find_load(path.c_str());
    if (!cls) { vips_error_clear(); return d; }
    const char* nick = vips_nickname_find(g_type_from_name(cls));
    d.loader = nick ? nick : cls;
    V img;
    img.p = vips_image_new_from_file(path.c_str(), nullptr);
    if (!img.p) { vips_error_clear(); return d; }
    d.width = vips_image_get_width(img.p);
    d.height = vips_image_get_height(img.p);
    d.bands = vips_image_get_bands(img.p);
    d.format = vips_image_get_format(img.p);
    d.interpretation = vips_image_get_interpretation(img.p);
    d.palette = vips_image_get_typeof(img.p, "palette-bit-depth") != 0;
    double* vec = nullptr;
    int n = 0;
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
