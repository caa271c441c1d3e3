/*
 * Draws with Cairo and lays out text with Pango. IBitmap wraps a premultiplied ARGB32 Cairo image
 * surface decoded through GdkPixbuf; for an SVG it keeps the source bytes and renders sharper
 * copies on demand. IRenderTarget wraps a Cairo context with one reused Pango layout, a current
 * font and text colour, nested clips counted in clipDepth_ and alpha layers. STextLayout owns its
 * own layout for measuring, hit-testing and caret moves, with bytes_ mapping wide-character
 * indices to UTF-8 byte offsets. Its setters mark it dirty, and Update applies the font and
 * attributes lazily before any query or draw.
 */
#include "platform/kit/render.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "platform/kit/strconv.h"

namespace SOUI {
namespace {

// Process-wide default font: FontDesc::Default returns it, SetDefaultFont replaces it, and every
// new render target and text layout starts from it.
FontDesc& DefaultFontRef() {
    static FontDesc f{L"", 12, false, false, false, false};
    return f;
}

// Families tried in order: the layout's face, then fonts that carry CJK and Latin glyphs, so
// a Windows face name that Linux lacks still renders Chinese text.
std::string FamilyList(const SStringW& face) {
    std::string list;
    if (!face.empty()) list = S_CW2A(face) + ",";
    list += "Noto Sans CJK SC,DejaVu Sans,sans-serif";
    return list;
}

// Converts a GdkPixbuf, which stores straight alpha in RGB byte order with 3 or 4 channels, into a
// premultiplied ARGB32 surface; if surface creation fails, the error surface is returned
// unchanged.
cairo_surface_t* SurfaceFromPixbuf(GdkPixbuf* pb) {
    int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb);
    int n = gdk_pixbuf_get_n_channels(pb);
    bool alpha = gdk_pixbuf_get_has_alpha(pb);
    int srcStride = gdk_pixbuf_get_rowstride(pb);
    const guchar* src = gdk_pixbuf_read_pixels(pb);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return s;
    // A flush is needed before writing to the surface memory directly, and mark_dirty afterwards
    // tells Cairo the memory changed.
    cairo_surface_flush(s);
    unsigned char* dst = cairo_image_surface_get_data(s);
    int dstStride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y) {
        const guchar* sp = src + y * srcStride;
        auto* dp = reinterpret_cast<std::uint32_t*>(dst + y * dstStride);
        for (int x = 0; x < w; ++x, sp += n) {
            unsigned a = alpha ? sp[3] : 255u;
            // Premultiplies with rounding: channel 200 at alpha 128 gives (25600 + 127) / 255 =
            // 100.
            unsigned r = (sp[0] * a + 127) / 255, g = (sp[1] * a + 127) / 255, b = (sp[2] * a + 127) / 255;
            dp[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

void ApplyFont(PangoLayout* layout, const FontDesc& f, int scale) {
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, FamilyList(f.face).c_str());
    // Scale is a percentage and the size is absolute pixels: size 12 at scale 150 gives 18 px, and
    // never less than 1.
    double px = std::max(1.0, f.size * scale / 100.0);
    pango_font_description_set_absolute_size(d, px * PANGO_SCALE);
    pango_font_description_set_weight(d, f.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(d, f.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_layout_set_font_description(layout, d);
    pango_font_description_free(d);
    // The attribute list is replaced, not merged, so any earlier range attributes on the layout
    // are dropped at each call.
    PangoAttrList* attrs = pango_attr_list_new();
    if (f.underline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (f.strike) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
}

void SetPangoText(PangoLayout* layout, const SStringW& text, bool singleLine) {
    SStringW t = text;
    if (singleLine) {
        // One line: line breaks show as spaces rather than starting new lines.
        for (auto& c : t)
            if (c == L'\r' || c == L'\n') c = L' ';
    } else {
        // CRLF becomes one break so that it does not count as two lines.
        t.Replace(L"\r\n", L"\n");
    }
    std::string u = S_CW2A(t);
    pango_layout_set_text(layout, u.c_str(), static_cast<int>(u.size()));
}

}  // namespace

// ---- IBitmap ------------------------------------------------------------------------------

IBitmap::~IBitmap() {
    // The bitmap owns its base surface and every cached sharper surface.
    if (surface_) cairo_surface_destroy(surface_);
    for (auto& [density, s] : sharper_) cairo_surface_destroy(s);
}

namespace {

bool IsSvgFormat(GdkPixbufFormat* format) {
    gchar* name = format ? gdk_pixbuf_format_get_name(format) : nullptr;
    bool svg = name && std::strcmp(name, "svg") == 0;
    g_free(name);
    return svg;
}

// The size-prepared handler makes the loader produce the pixbuf at the requested size instead of
// the image's natural size.
void RequestSize(GdkPixbufLoader* loader, int, int, gpointer wanted) {
    auto* size = static_cast<std::pair<int, int>*>(wanted);
    gdk_pixbuf_loader_set_size(loader, size->first, size->second);
}

// Decodes image data; a requested size (both > 0) renders a vector image at that size.
GdkPixbuf* DecodePixbuf(const void* data, size_t size, int width, int height, bool* isSvg) {
    // wanted lives on this stack frame; the signal fires during the write and close below, so the
    // pointer is still valid when it is used.
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    std::pair<int, int> wanted(width, height);
    if (width > 0 && height > 0) g_signal_connect(loader, "size-prepared", G_CALLBACK(RequestSize), &wanted);
    GError* err = nullptr;
    // A write error is freed but remembered in ok; close always runs to finish the loader, and its
    // result is combined with ok.
    bool ok = gdk_pixbuf_loader_write(loader, static_cast<const guchar*>(data), size, &err);
    if (err) {
        g_error_free(err);
        err = nullptr;
    }
    ok = gdk_pixbuf_loader_close(loader, &err) && ok;
    if (err) g_error_free(err);
    GdkPixbuf* pb = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    // The loader owns the pixbuf, so the extra reference keeps it alive after the loader is
    // released.
    if (pb) g_object_ref(pb);
    if (isSvg) *isSvg = pb && IsSvgFormat(gdk_pixbuf_loader_get_format(loader));
    g_object_unref(loader);
    return pb;
}

}  // namespace

IBitmap* IBitmap::LoadFromFile(const std::string& utf8Path) {
    gchar* contents = nullptr;
    gsize length = 0;
    // Returns null when the file cannot be read or its contents do not decode.
    if (!g_file_get_contents(utf8Path.c_str(), &contents, &length, nullptr)) return nullptr;
    IBitmap* bmp = LoadFromMemory(contents, length);
    g_free(contents);
    return bmp;
}

IBitmap* IBitmap::LoadFromMemory(const void* data, size_t size) { return LoadFromMemory(data, size, CSize()); }

IBitmap* IBitmap::LoadFromMemory(const void* data, size_t size, CSize want) {
    if (!data || size == 0) return nullptr;
    bool svg = false;
    // A wanted size decodes straight at it: vector images are drawn at it, not stretched.
    GdkPixbuf* pb = DecodePixbuf(data, size, want.cx, want.cy, &svg);
    if (!pb) return nullptr;
    auto* bmp = new IBitmap(SurfaceFromPixbuf(pb));
    g_object_unref(pb);
    // Raw bytes are kept only for SVG, so that GetSurfaceForScale can render them again at a
    // higher density.
    if (svg) bmp->vectorSource_.assign(static_cast<const char*>(data), size);
    return bmp;
}

cairo_surface_t* IBitmap::GetSurfaceForScale(double devicePixels) const {
    // Raster images, and densities up to 1.01, always use the base surface.
    if (vectorSource_.empty() || !(devicePixels > 1.01)) return surface_;
    // Half steps, so that a window being resized does not render the image again and again.
    int halves = std::min(8, static_cast<int>(std::ceil(devicePixels * 2 - 0.01)));
    for (const auto& [density, s] : sharper_)
        if (density == halves) return s;
    // A 24x24 base at 4 halves renders at 48x48.
    int w = Width() * halves / 2, h = Height() * halves / 2;
    // Renders larger than 4096x4096 pixels fall back to the base surface.
    if (static_cast<long long>(w) * h > 4096LL * 4096) return surface_;
    GdkPixbuf* pb = DecodePixbuf(vectorSource_.data(), vectorSource_.size(), w, h, nullptr);
    if (!pb) return surface_;
    cairo_surface_t* s = SurfaceFromPixbuf(pb);
    g_object_unref(pb);
    // The device scale (48 / 24 = 2 in the example) makes the sharper surface measure in the
    // base's units, so source rectangles given in base pixels still apply.
    cairo_surface_set_device_scale(s, static_cast<double>(cairo_image_surface_get_width(s)) / Width(),
                                   static_cast<double>(cairo_image_surface_get_height(s)) / Height());
    sharper_.emplace_back(halves, s);
    return s;
}

// Takes straight-alpha ARGB words with the stride counted in pixels, not bytes, and premultiplies
// them as the surface requires.
IBitmap* IBitmap::FromArgb(int width, int height, const std::uint32_t* argb, int stride) {
    if (width <= 0 || height <= 0 || !argb) return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_flush(s);
    unsigned char* dst = cairo_image_surface_get_data(s);
    int dstStride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < height; ++y) {
        auto* dp = reinterpret_cast<std::uint32_t*>(dst + y * dstStride);
        const std::uint32_t* sp = argb + static_cast<size_t>(y) * static_cast<size_t>(stride);
        for (int x = 0; x < width; ++x) {
            std::uint32_t p = sp[x];
            unsigned a = p >> 24;
            unsigned r = (((p >> 16) & 0xff) * a + 127) / 255, g = (((p >> 8) & 0xff) * a + 127) / 255,
                     b = ((p & 0xff) * a + 127) / 255;
            dp[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(s);
    return new IBitmap(s);
}

IBitmap* IBitmap::Create(int width, int height) {
    // Sizes below 1 are raised to 1.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, width), std::max(1, height));
    return new IBitmap(s);
}

IBitmap* IBitmap::FromSurface(cairo_surface_t* surface) {
    if (!surface) return nullptr;
    // Takes its own reference; the caller keeps its reference.
    return new IBitmap(cairo_surface_reference(surface));
}

int IBitmap::Width() const { return cairo_image_surface_get_width(surface_); }
int IBitmap::Height() const { return cairo_image_surface_get_height(surface_); }

std::uint32_t IBitmap::GetPixel(int x, int y) const {
    // Coordinates outside the bitmap return 0.
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
    // Flushes so that pending drawing reaches the surface memory before it is read.
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    int stride = cairo_image_surface_get_stride(surface_);
    std::uint32_t p = reinterpret_cast<const std::uint32_t*>(data + y * stride)[x];
    unsigned a = p >> 24;
    // Reverses the premultiplication with rounding; a fully transparent pixel always reads as 0. A
    // stored 100 at alpha 128 gives (25500 + 64) / 128 = 199.
    if (a == 0) return 0;
    unsigned r = std::min(255u, (((p >> 16) & 0xff) * 255 + a / 2) / a);
    unsigned g = std::min(255u, (((p >> 8) & 0xff) * 255 + a / 2) / a);
    unsigned b = std::min(255u, ((p & 0xff) * 255 + a / 2) / a);
    return (a << 24) | (r << 16) | (g << 8) | b;
}

bool IBitmap::SaveToPng(const std::string& utf8Path) const {
    return cairo_surface_write_to_png(surface_, utf8Path.c_str()) == CAIRO_STATUS_SUCCESS;
}

// ---- fonts --------------------------------------------------------------------------------

FontDesc FontDesc::Default() { return DefaultFontRef(); }
void SetDefaultFont(const FontDesc& f) { DefaultFontRef() = f; }

// Reads comma-separated key:value items on top of base. Items without a colon and unknown keys are
// ignored, and a value that is not a number reads as 0. "adding" is relative to base, not to
// earlier items, and "weight" of 600 or more sets bold. For example, "face:Arial,adding:2,bold:1"
// on a base of size 12 gives Arial, 14, bold.
FontDesc FontDesc::Parse(const SStringW& text, const FontDesc& base) {
    FontDesc f = base;
    size_t start = 0;
    // The <= also visits the empty item after a trailing comma; the loop ends once start passes
    // the end.
    while (start <= text.size()) {
        size_t end = text.find(L',', start);
        if (end == SStringW::npos) end = text.size();
        SStringW item = text.substr(start, end - start);
        size_t colon = item.find(L':');
        if (colon != SStringW::npos) {
            SStringW key = SStringW(item.substr(0, colon)).Trim().MakeLower();
            SStringW val = SStringW(item.substr(colon + 1)).Trim();
            int n = static_cast<int>(std::wcstol(val.c_str(), nullptr, 10));
            if (key == L"face") f.face = val;
            else if (key == L"size" && n > 0) f.size = n;
            else if (key == L"adding") f.size = std::max(1, base.size + n);
            else if (key == L"bold") f.bold = n != 0;
            else if (key == L"italic") f.italic = n != 0;
            else if (key == L"underline") f.underline = n != 0;
            else if (key == L"strike") f.strike = n != 0;
            else if (key == L"weight") f.bold = n >= 600;
        }
        start = end + 1;
    }
    return f;
}

// ---- render target ------------------------------------------------------------------------

struct IRenderTarget::PangoState {
    PangoLayout* layout = nullptr;
    ~PangoState() {
        if (layout) g_object_unref(layout);
    }
};

// A borrowed context: ownsCairo_ stays false, so the destructor leaves the context alone.
IRenderTarget::IRenderTarget(cairo_t* cr) : cr_(cr) { Init(); }

IRenderTarget::IRenderTarget(IBitmap* target) : target_(target) {
    // Creates and owns a context drawing on the bitmap's surface.
    cr_ = cairo_create(target->GetSurface());
    ownsCairo_ = true;
    Init();
}

void IRenderTarget::Init() {
    font_ = FontDesc::Default();
    pango_ = std::make_unique<PangoState>();
    // One Pango layout per target, shared by MeasureText, CountUnknownGlyphs and DrawText; each
    // resets the settings it relies on.
    pango_->layout = pango_cairo_create_layout(cr_);
}

IRenderTarget::~IRenderTarget() {
    while (!layers_.empty()) PopLayer();
    while (clipDepth_ > 0) PopClip();
    pango_.reset();
    if (ownsCairo_) cairo_destroy(cr_);
}

void IRenderTarget::SetColor(COLORREF c, BYTE alpha) {
    // The colour's own alpha is multiplied by the extra alpha: alpha 255 with 128 gives about
    // 0.502.
    double a = GetAValue(c) / 255.0 * alpha / 255.0;
    cairo_set_source_rgba(cr_, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0, a);
}

void IRenderTarget::Clear(COLORREF c) {
    cairo_save(cr_);
    // The SOURCE operator replaces pixels, alpha included, instead of blending, so clearing to a
    // transparent colour really clears.
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    SetColor(c);
    cairo_paint(cr_);
    cairo_restore(cr_);
}

void IRenderTarget::FillSolidRect(const RECT& rc, COLORREF c) {
    CRect r(rc);
    if (r.IsRectEmpty()) return;
    SetColor(c);
    cairo_rectangle(cr_, r.left, r.top, r.Width(), r.Height());
    cairo_fill(cr_);
}

void IRenderTarget::DrawRectangle(const RECT& rc, COLORREF c, int width) {
    CRect r(rc);
    if (r.IsRectEmpty() || width <= 0) return;
    SetColor(c);
    cairo_set_line_width(cr_, width);
    // A stroke is centred on its path, so the half-width inset keeps the whole border inside rc:
    // width 2 on 0..10 gives a path from 1 to 9.
    double h = width / 2.0;
    cairo_rectangle(cr_, r.left + h, r.top + h, r.Width() - width, r.Height() - width);
    cairo_stroke(cr_);
}

void IRenderTarget::RoundRectPath(const RECT& rc, POINT radius, double inset) {
    double l = rc.left + inset, t = rc.top + inset, r = rc.right - inset, b = rc.bottom - inset;
    // Each radius is capped at half the side; a zero or negative radius gives a plain rectangle.
    double rx = std::min<double>(radius.x, (r - l) / 2), ry = std::min<double>(radius.y, (b - t) / 2);
    if (rx <= 0 || ry <= 0) {
        cairo_rectangle(cr_, l, t, r - l, b - t);
        return;
    }
    // Each corner is a unit arc under a scale, which allows elliptical radii; restoring the matrix
    // keeps the later stroke width unscaled.
    auto corner = [&](double cx, double cy, double a1, double a2) {
        cairo_save(cr_);
        cairo_translate(cr_, cx, cy);
        cairo_scale(cr_, rx, ry);
        cairo_arc(cr_, 0, 0, 1, a1, a2);
        cairo_restore(cr_);
    };
    cairo_new_sub_path(cr_);
    // Corners run clockwise from the top-right, and cairo_arc joins each one to the previous point
    // with a straight edge.
    corner(r - rx, t + ry, -M_PI / 2, 0);
    corner(r - rx, b - ry, 0, M_PI / 2);
    corner(l + rx, b - ry, M_PI / 2, M_PI);
    corner(l + rx, t + ry, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr_);
}

void IRenderTarget::FillRoundRect(const RECT& rc, POINT radius, COLORREF c) {
    if (CRect(rc).IsRectEmpty()) return;
    SetColor(c);
    RoundRectPath(rc, radius, 0);
    cairo_fill(cr_);
}

void IRenderTarget::DrawRoundRect(const RECT& rc, POINT radius, COLORREF c, int width) {
    if (CRect(rc).IsRectEmpty() || width <= 0) return;
    SetColor(c);
    cairo_set_line_width(cr_, width);
    // The half-width inset keeps the stroke inside rc.
    RoundRectPath(rc, radius, width / 2.0);
    cairo_stroke(cr_);
}

void IRenderTarget::FillEllipse(const RECT& rc, COLORREF c) {
    CRect r(rc);
    if (r.IsRectEmpty()) return;
    SetColor(c);
    cairo_save(cr_);
    cairo_translate(cr_, r.left + r.Width() / 2.0, r.top + r.Height() / 2.0);
    cairo_scale(cr_, r.Width() / 2.0, r.Height() / 2.0);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr_);
    cairo_fill(cr_);
}

void IRenderTarget::DrawEllipse(const RECT& rc, COLORREF c, int width) {
    CRect r(rc);
    if (r.IsRectEmpty()) return;
    SetColor(c);
    cairo_set_line_width(cr_, width);
    cairo_save(cr_);
    cairo_translate(cr_, r.left + r.Width() / 2.0, r.top + r.Height() / 2.0);
    // Each radius shrinks by half the line width so that the stroke stays inside rc, with a floor
    // of 0.5 so the scale never collapses.
    cairo_scale(cr_, std::max(0.5, (r.Width() - width) / 2.0), std::max(0.5, (r.Height() - width) / 2.0));
    cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr_);
    cairo_stroke(cr_);
}

void IRenderTarget::DrawLine(POINT a, POINT b, COLORREF c, int width) {
    SetColor(c);
    cairo_set_line_width(cr_, width);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    // Odd widths sit on pixel centres so that axis-aligned lines stay crisp.
    double off = (width % 2) ? 0.5 : 0.0;
    double ax = a.x, ay = a.y, bx = b.x, by = b.y;
    // Only horizontal and vertical lines shift. Width 1 from (0,5) to (10,5) draws at y 5.5 and so
    // covers exactly row 5.
    if (a.y == b.y) ay += off, by += off;
    else if (a.x == b.x) ax += off, bx += off;
    cairo_move_to(cr_, ax, ay);
    cairo_line_to(cr_, bx, by);
    cairo_stroke(cr_);
}

void IRenderTarget::FillPolygon(const std::vector<POINT>& pts, COLORREF c) {
    // Fewer than three points draw nothing.
    if (pts.size() < 3) return;
    SetColor(c);
    cairo_move_to(cr_, pts[0].x, pts[0].y);
    for (size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr_, pts[i].x, pts[i].y);
    cairo_close_path(cr_);
    cairo_fill(cr_);
}

// Only stored here; it is applied to the shared layout at each measure or draw.
void IRenderTarget::SetFont(const FontDesc& font, int scale) {
    font_ = font;
    fontScale_ = scale;
}

CSize IRenderTarget::MeasureText(const SStringW& text, int maxWidth) const {
    if (text.empty()) return CSize(0, 0);
    PangoLayout* layout = pango_->layout;
    // Cleared because DrawText may have left ellipsizing on the shared layout.
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
    ApplyFont(layout, font_, fontScale_);
    // Unwrapped text is one paragraph unless it breaks its lines itself: each break starts a
    // line, as it does when the text is drawn.
    const bool oneParagraph = maxWidth <= 0 && text.find(L'\n') == SStringW::npos;
    pango_layout_set_single_paragraph_mode(layout, oneParagraph);
    SetPangoText(layout, text, oneParagraph);
    pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
    if (maxWidth > 0) {
        pango_layout_set_width(layout, maxWidth * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    } else {
        pango_layout_set_width(layout, -1);
    }
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    return CSize(w, h);
}

int IRenderTarget::CountUnknownGlyphs(const SStringW& text) const {
    // Lays the text out in the shared layout, then reads how many characters no font in the family
    // list covered.
    MeasureText(text);
    return pango_layout_get_unknown_glyphs_count(pango_->layout);
}

void IRenderTarget::DrawText(const SStringW& text, RECT& rcIn, UINT format, BYTE alpha) {
    CRect rc(rcIn);
    PangoLayout* layout = pango_->layout;
    bool single = (format & DT_SINGLELINE) != 0;
    // Wrapping needs DT_WORDBREAK and is ignored under DT_SINGLELINE.
    bool wrap = !single && (format & DT_WORDBREAK) != 0;
    bool ellipsis = (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) != 0;
    ApplyFont(layout, font_, fontScale_);
    pango_layout_set_single_paragraph_mode(layout, single);
    SetPangoText(layout, text, single);
    PangoAlignment align = (format & DT_CENTER)  ? PANGO_ALIGN_CENTER
                           : (format & DT_RIGHT) ? PANGO_ALIGN_RIGHT
                                                 : PANGO_ALIGN_LEFT;
    // When boxed, the layout gets rc's width and Pango aligns inside it; otherwise the layout is
    // unbounded and the x offset is worked out below.
    bool boxed = wrap || (ellipsis && rc.Width() > 0);
    if (boxed && rc.Width() > 0) {
        pango_layout_set_width(layout, rc.Width() * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_ellipsize(layout, ellipsis && !wrap ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE);
        if (ellipsis && wrap && rc.Height() > 0)  // wrapped text that must fit: ellipsis on the last line
            pango_layout_set_height(layout, rc.Height() * PANGO_SCALE),
                pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        else pango_layout_set_height(layout, -1);
        pango_layout_set_alignment(layout, align);
    } else {
        pango_layout_set_width(layout, -1);
        pango_layout_set_height(layout, -1);
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
        pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
    }
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    // Empty text still measures one line's height, so DT_CALCRECT returns a zero width with that
    // height.
    if (text.empty()) w = 0;

    if (format & DT_CALCRECT) {
        // With DT_CALCRECT, only rcIn's right and bottom change; boxed widths are capped at rc's
        // width.
        rcIn.right = rcIn.left + (boxed ? std::min(w, rc.Width()) : w);
        rcIn.bottom = rcIn.top + h;
        return;
    }
    if (text.empty()) return;
    double x = rc.left, y = rc.top;
    if (!boxed) {
        // Unboxed alignment is done by hand: rc width 100 and text 40 centred give x = left + 30.
        // Text wider than rc gets a negative offset and is clipped.
        if (format & DT_CENTER) x = rc.left + (rc.Width() - w) / 2;
        else if (format & DT_RIGHT) x = rc.right - w;
    }
    // Vertical placement applies to boxed and unboxed text alike.
    if (format & DT_VCENTER) y = rc.top + (rc.Height() - h) / 2;
    else if (format & DT_BOTTOM) y = rc.bottom - h;

    cairo_save(cr_);
    if (!(format & DT_NOCLIP)) {
        cairo_rectangle(cr_, rc.left, rc.top, rc.Width(), rc.Height());
        cairo_clip(cr_);
    }
    SetColor(textColor_, alpha);
    cairo_move_to(cr_, x, y);
    // Updates the layout to the context's current transform before showing it, so font metrics
    // match the target.
    pango_cairo_update_layout(cr_, layout);
    pango_cairo_show_layout(cr_, layout);
    cairo_restore(cr_);
}

void IRenderTarget::DrawBitmap(const RECT& dstIn, IBitmap* bmp, const RECT& srcIn, BYTE alpha, ExpandMode mode,
                               FilterLevel filter) {
    CRect dst(dstIn), src(srcIn);
    // An empty rectangle, a null bitmap or zero alpha draws nothing.
    if (!bmp || dst.IsRectEmpty() || src.IsRectEmpty() || alpha == 0) return;
    // The source is cut to the bitmap; only the overlap is sampled, but it still maps onto the
    // whole destination.
    src.IntersectRect(src, CRect(0, 0, bmp->Width(), bmp->Height()));
    if (src.IsRectEmpty()) return;
    cairo_save(cr_);
    cairo_rectangle(cr_, dst.left, dst.top, dst.Width(), dst.Height());
    cairo_clip(cr_);
    // How many device pixels one pixel of the source covers: the display's own density (a
    // GDK window at scale factor 2 has two) times the stretch.
    double stretch = mode == EM_TILE ? 1.0
                                     : std::max(static_cast<double>(dst.Width()) / src.Width(),
                                                static_cast<double>(dst.Height()) / src.Height());
    // Only the source rectangle is sampled, so that a frame of an image list never blends
    // with its neighbour at its edges.
    cairo_surface_t* sub = cairo_surface_create_for_rectangle(bmp->GetSurfaceForScale(DeviceDensity() * stretch),
                                                              src.left, src.top, src.Width(), src.Height());
    cairo_pattern_t* pat = cairo_pattern_create_for_surface(sub);
    // The pattern holds its own reference to the sub-surface, so it is released here.
    cairo_surface_destroy(sub);
    cairo_matrix_t m;
    if (mode == EM_TILE) {
        // The source rectangle repeats from the destination's top-left corner.
        cairo_pattern_set_extend(pat, CAIRO_EXTEND_REPEAT);
        // The pattern matrix maps user space to pattern space; subtracting the destination origin
        // starts the tiles at its top-left corner.
        cairo_matrix_init_translate(&m, -dst.left, -dst.top);
    } else {
        double sx = static_cast<double>(src.Width()) / dst.Width(),
               sy = static_cast<double>(src.Height()) / dst.Height();
        // A pattern point is (p - dst origin) times the ratio: source 10x10 into destination 20x20
        // gives 0.5, so user x = dst.left + 4 samples source x 2.
        cairo_matrix_init_scale(&m, sx, sy);
        cairo_matrix_translate(&m, -dst.left, -dst.top);
        // PAD repeats the edge pixels, so scaling filters do not fade to transparent at the
        // destination's edges.
        cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
    }
    cairo_pattern_set_matrix(pat, &m);
    // Any level other than none, high or medium uses bilinear filtering.
    cairo_filter_t f = filter == kNone_FilterLevel     ? CAIRO_FILTER_NEAREST
                       : filter == kHigh_FilterLevel   ? CAIRO_FILTER_BEST
                       : filter == kMedium_FilterLevel ? CAIRO_FILTER_GOOD
                                                       : CAIRO_FILTER_BILINEAR;
    cairo_pattern_set_filter(pat, f);
    cairo_set_source(cr_, pat);
    if (alpha == 0xFF) cairo_paint(cr_);
    else cairo_paint_with_alpha(cr_, alpha / 255.0);
    cairo_pattern_destroy(pat);
    cairo_restore(cr_);
}

double IRenderTarget::DeviceDensity() const {
    double ux = 1, uy = 0;
    // Device pixels per user unit: the length of one user x unit in device space times the
    // target's device scale; an identity transform on a surface of scale 2 gives 2.
    cairo_user_to_device_distance(cr_, &ux, &uy);
    double sx = 1, sy = 1;
    // Reads the group target so that the density is also right inside a PushLayer group.
    cairo_surface_get_device_scale(cairo_get_group_target(cr_), &sx, &sy);
    return std::hypot(ux, uy) * std::max(sx, sy);
}

void IRenderTarget::DrawBitmap9Patch(const RECT& dstIn, IBitmap* bmp, const RECT& srcIn, const RECT& mg, BYTE alpha,
                                     ExpandMode mode, FilterLevel filter) {
    CRect dst(dstIn), src(srcIn);
    if (!bmp || dst.IsRectEmpty() || src.IsRectEmpty()) return;
    // Margins larger than the destination shrink evenly so the corners never overlap.
    int ml = mg.left, mr = mg.right, mt = mg.top, mb = mg.bottom;
    // Margins 30 and 10 on a width of 20 become 15 and 5.
    if (ml + mr > dst.Width()) {
        int sum = std::max(1, ml + mr);
        ml = dst.Width() * ml / sum, mr = dst.Width() - ml;
    }
    if (mt + mb > dst.Height()) {
        int sum = std::max(1, mt + mb);
        mt = dst.Height() * mt / sum, mb = dst.Height() - mt;
    }
    // Source cuts always use the given margins; only the destination cuts shrink.
    int sx[4] = {src.left, src.left + mg.left, src.right - mg.right, src.right};
    int sy[4] = {src.top, src.top + mg.top, src.bottom - mg.bottom, src.bottom};
    int dx[4] = {dst.left, dst.left + ml, dst.right - mr, dst.right};
    int dy[4] = {dst.top, dst.top + mt, dst.bottom - mb, dst.bottom};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            CRect s(sx[c], sy[r], sx[c + 1], sy[r + 1]), d(dx[c], dy[r], dx[c + 1], dy[r + 1]);
            if (s.IsRectEmpty() || d.IsRectEmpty()) continue;
            // Corners always stretch into their cell, while edges and the centre use the requested
            // mode, for example tiling.
            bool stretchPart = (r == 1 || c == 1);
            DrawBitmap(d, bmp, s, alpha, stretchPart ? mode : EM_STRETCH, filter);
        }
}

// Each push saves the context and PopClip restores it, so clips intersect as they nest; a negative
// size becomes an empty clip.
void IRenderTarget::PushClipRect(const RECT& rc) {
    CRect r(rc);
    cairo_save(cr_);
    cairo_rectangle(cr_, r.left, r.top, std::max(0, r.Width()), std::max(0, r.Height()));
    cairo_clip(cr_);
    ++clipDepth_;
}

void IRenderTarget::PushClipRoundRect(const RECT& rc, POINT radius) {
    cairo_save(cr_);
    RoundRectPath(rc, radius, 0);
    cairo_clip(cr_);
    ++clipDepth_;
}

void IRenderTarget::PushClipEllipse(const RECT& rc) {
    CRect r(rc);
    cairo_save(cr_);
    if (!r.IsRectEmpty()) {
        // The inner save and restore undo only the scale used for the ellipse path; the outer save
        // is what PopClip restores.
        cairo_save(cr_);
        cairo_translate(cr_, r.left + r.Width() / 2.0, r.top + r.Height() / 2.0);
        cairo_scale(cr_, r.Width() / 2.0, r.Height() / 2.0);
        cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(cr_);
    } else {
        // An empty rectangle clips everything away.
        cairo_rectangle(cr_, 0, 0, 0, 0);
    }
    cairo_clip(cr_);
    ++clipDepth_;
}

void IRenderTarget::PopClip() {
    // Extra pops are ignored.
    if (clipDepth_ <= 0) return;
    cairo_restore(cr_);
    --clipDepth_;
}

CRect IRenderTarget::GetClipBox() const {
    double x1, y1, x2, y2;
    cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
    // Rounded outward to whole pixels.
    return CRect(static_cast<int>(std::floor(x1)), static_cast<int>(std::floor(y1)), static_cast<int>(std::ceil(x2)),
                 static_cast<int>(std::ceil(y2)));
}

// Drawing until PopLayer goes into an offscreen group that is then painted with alpha, so the
// whole layer fades evenly and overlapping shapes inside it do not compound.
void IRenderTarget::PushLayer(BYTE alpha) {
    cairo_push_group(cr_);
    layers_.push_back(alpha);
}

void IRenderTarget::PopLayer() {
    if (layers_.empty()) return;
    int alpha = layers_.back();
    layers_.pop_back();
    cairo_pop_group_to_source(cr_);
    cairo_paint_with_alpha(cr_, alpha / 255.0);
}

void IRenderTarget::OffsetViewportOrg(int dx, int dy) {
    cairo_translate(cr_, dx, dy);
    // origin_ stays equal to the sum of all offsets applied.
    origin_.Offset(dx, dy);
}

}  // namespace SOUI

// ---- text layout --------------------------------------------------------------------------

namespace SOUI {

// Owns a 1x1 surface and its context only so that Pango has a context to lay text out against.
struct STextLayout::Impl {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    PangoLayout* layout = nullptr;
    FontDesc font = FontDesc::Default();
    int scale = 100;
    // Character indices; -1 means no underline range.
    int underlineStart = -1, underlineEnd = -1;
    std::vector<std::pair<int, int>> links;
    COLORREF linkColor = RGBA(0, 0, 0xEE, 0xFF);
    // Mutable so that const queries can call Update.
    mutable bool dirty = true;
    ~Impl() {
        if (layout) g_object_unref(layout);
        if (cr) cairo_destroy(cr);
        if (surface) cairo_surface_destroy(surface);
    }
};

STextLayout::STextLayout() : impl_(std::make_unique<Impl>()) {
    impl_->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    impl_->cr = cairo_create(impl_->surface);
    impl_->layout = pango_cairo_create_layout(impl_->cr);
    pango_layout_set_wrap(impl_->layout, PANGO_WRAP_WORD_CHAR);
    ApplyFont(impl_->layout, impl_->font, impl_->scale);
    // bytes_[i] is the UTF-8 byte offset of character i, so it always holds one more entry than
    // there are characters, starting at 0.
    bytes_.push_back(0);
}

STextLayout::~STextLayout() = default;

void STextLayout::SetText(const SStringW& text, bool multiLine) {
    text_ = text;
    SStringW shown = text;
    if (!multiLine)
        for (auto& c : shown)
            if (c == L'\r' || c == L'\n') c = L' ';
    // Control characters would draw as boxes; a tab shows as a blank.
    for (auto& c : shown)
        if (c == L'\t' || c == L'\r') c = L' ';
    std::string u = S_CW2A(shown);
    bytes_.assign(1, 0);
    bytes_.reserve(shown.size() + 1);
    int at = 0;
    for (wchar_t wc : shown) {
        auto c = static_cast<char32_t>(wc);
        // Counts UTF-8 bytes per character: L"aé中" gives 0, 1, 3, 6. Code points above 0x10FFFF
        // count as three bytes. These counts must match the bytes S_CW2A produced, since every
        // index conversion reads this table.
        at += c < 0x80 ? 1 : c < 0x800 ? 2 : (c < 0x10000 || c > 0x10FFFF) ? 3 : 4;
        bytes_.push_back(at);
    }
    pango_layout_set_single_paragraph_mode(impl_->layout, !multiLine);
    pango_layout_set_text(impl_->layout, u.c_str(), static_cast<int>(u.size()));
    impl_->dirty = true;
}

void STextLayout::SetFont(const FontDesc& font, int scale) {
    // An unchanged font and scale leave the dirty flag alone and avoid a relayout.
    if (font == impl_->font && scale == impl_->scale) return;
    impl_->font = font;
    impl_->scale = scale;
    impl_->dirty = true;
}

// Applied at once rather than through the dirty flag; a width of zero or less turns wrapping off.
void STextLayout::SetWrapWidth(int px) { pango_layout_set_width(impl_->layout, px > 0 ? px * PANGO_SCALE : -1); }

void STextLayout::SetAlignment(UINT dt) {
    PangoAlignment a = (dt & DT_CENTER) ? PANGO_ALIGN_CENTER : (dt & DT_RIGHT) ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT;
    pango_layout_set_alignment(impl_->layout, a);
}

// Character indices, used only when end > start >= 0.
void STextLayout::SetUnderline(int start, int end) {
    impl_->underlineStart = start;
    impl_->underlineEnd = end;
    impl_->dirty = true;
}

void STextLayout::SetLinkRanges(const std::vector<std::pair<int, int>>& ranges, COLORREF color) {
    impl_->links = ranges;
    impl_->linkColor = color;
    impl_->dirty = true;
}

void STextLayout::Update() const {
    if (!impl_->dirty) return;
    impl_->dirty = false;
    ApplyFont(impl_->layout, impl_->font, impl_->scale);
    // ApplyFont has just replaced the list with font-only attributes; copying it and adding the
    // ranges keeps ranges from an earlier Update from piling up.
    PangoAttrList* attrs = pango_layout_get_attributes(impl_->layout);
    attrs = attrs ? pango_attr_list_copy(attrs) : pango_attr_list_new();
    // Converts character indices to the byte offsets Pango expects.
    auto range = [&](PangoAttribute* a, int s, int e) {
        a->start_index = static_cast<guint>(ByteOf(s));
        a->end_index = static_cast<guint>(ByteOf(e));
        pango_attr_list_insert(attrs, a);
    };
    if (impl_->underlineStart >= 0 && impl_->underlineEnd > impl_->underlineStart)
        range(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), impl_->underlineStart, impl_->underlineEnd);
    COLORREF lc = impl_->linkColor;
    for (auto [s, e] : impl_->links) {
        range(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), s, e);
        // Widens 8-bit channels to Pango's 16 bits: 0xEE times 257 gives 0xEEEE.
        range(pango_attr_foreground_new(static_cast<guint16>(GetRValue(lc) * 257),
                                        static_cast<guint16>(GetGValue(lc) * 257),
                                        static_cast<guint16>(GetBValue(lc) * 257)),
              s, e);
    }
    pango_layout_set_attributes(impl_->layout, attrs);
    pango_attr_list_unref(attrs);
}

int STextLayout::ByteOf(int index) const {
    // Clamped: a negative index gives 0, and an index past the end gives the total byte length.
    index = std::clamp(index, 0, static_cast<int>(bytes_.size()) - 1);
    return bytes_[static_cast<size_t>(index)];
}

int STextLayout::IndexOf(int byte) const {
    // A byte inside a multi-byte character maps to the next character: with offsets 0, 1, 3, 6,
    // byte 2 gives index 2. A byte past the end gives the character count.
    auto it = std::lower_bound(bytes_.begin(), bytes_.end(), byte);
    if (it == bytes_.end()) return static_cast<int>(bytes_.size()) - 1;
    return static_cast<int>(it - bytes_.begin());
}

CSize STextLayout::GetSize() const {
    Update();
    int w = 0, h = 0;
    pango_layout_get_pixel_size(impl_->layout, &w, &h);
    return CSize(w, h);
}

// The caret height at index 0 serves as the line height.
int STextLayout::GetLineHeight() const { return IndexToRect(0).Height(); }

int STextLayout::GetLineCount() const {
    Update();
    return pango_layout_get_line_count(impl_->layout);
}

int STextLayout::GetLineOfIndex(int index) const {
    Update();
    int line = 0, x = 0;
    pango_layout_index_to_line_x(impl_->layout, ByteOf(index), FALSE, &line, &x);
    return line;
}

CRect STextLayout::IndexToRect(int index) const {
    Update();
    PangoRectangle strong;
    pango_layout_get_cursor_pos(impl_->layout, ByteOf(index), &strong, nullptr);
    // The caret is a 1-pixel-wide rectangle at least 1 pixel high.
    int x = PANGO_PIXELS(strong.x), y = PANGO_PIXELS(strong.y), h = std::max(1, PANGO_PIXELS(strong.height));
    return CRect(x, y, x + 1, y + h);
}

int STextLayout::PointToIndex(CPoint pt) const {
    Update();
    int byte = 0, trailing = 0;
    pango_layout_xy_to_index(impl_->layout, pt.x * PANGO_SCALE, pt.y * PANGO_SCALE, &byte, &trailing);
    int index = IndexOf(byte);
    // The point lies in the second half of the character: the caret goes after it.
    return std::min(index + trailing, static_cast<int>(bytes_.size()) - 1);
}

int STextLayout::MoveLines(int index, int lines, int x) const {
    Update();
    int line = GetLineOfIndex(index) + lines;
    int count = GetLineCount();
    // Moving above the first line gives 0, and moving below the last line gives the end of the
    // text; x is in layout pixels.
    if (line < 0) return 0;
    if (line >= count) return static_cast<int>(bytes_.size()) - 1;
    PangoLayoutLine* l = pango_layout_get_line_readonly(impl_->layout, line);
    int byte = 0, trailing = 0;
    // x is relative to the layout; the line's own offset (alignment) comes off first.
    int lineX = 0;
    {
        PangoLayoutIter* it = pango_layout_get_iter(impl_->layout);
        // Walks the iterator to the target line to read its extents, whose x carries the alignment
        // offset.
        for (int i = 0; i < line; ++i) pango_layout_iter_next_line(it);
        PangoRectangle lr;
        pango_layout_iter_get_line_extents(it, nullptr, &lr);
        lineX = PANGO_PIXELS(lr.x);
        pango_layout_iter_free(it);
    }
    pango_layout_line_x_to_index(l, (x - lineX) * PANGO_SCALE, &byte, &trailing);
    int idx = IndexOf(byte);
    // The caret is capped at the end of the target line so that a trailing edge cannot land it on
    // the next line.
    int end = IndexOf(l->start_index + l->length);
    idx = std::min(idx + trailing, end);
    return idx;
}

int STextLayout::LineStart(int index) const {
    Update();
    PangoLayoutLine* l = pango_layout_get_line_readonly(impl_->layout, GetLineOfIndex(index));
    // Falls back to 0 when no line is found.
    return l ? IndexOf(l->start_index) : 0;
}

int STextLayout::LineEnd(int index) const {
    Update();
    PangoLayoutLine* l = pango_layout_get_line_readonly(impl_->layout, GetLineOfIndex(index));
    return l ? IndexOf(l->start_index + l->length) : static_cast<int>(bytes_.size()) - 1;
}

void STextLayout::Draw(IRenderTarget* rt, CPoint origin, COLORREF text, int selStart, int selEnd, COLORREF selBk,
                       COLORREF selText, BYTE alpha) {
    Update();
    cairo_t* cr = rt->GetCairo();
    // A reversed selection is accepted and put in order.
    if (selStart > selEnd) std::swap(selStart, selEnd);
    bool sel = selEnd > selStart;
    auto colour = [&](COLORREF c, BYTE a) {
        cairo_set_source_rgba(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0,
                              GetAValue(c) / 255.0 * a / 255.0);
    };
    // Calls fn with each rectangle (x, y, w, h) the selection covers, line by line.
    auto forSelection = [&](const std::function<void(double, double, double, double)>& fn) {
        int range[2] = {ByteOf(selStart), ByteOf(selEnd)};
        PangoLayoutIter* it = pango_layout_get_iter(impl_->layout);
        do {
            PangoLayoutLine* l = pango_layout_iter_get_line_readonly(it);
            int* ranges = nullptr;
            int n = 0;
            // Returns x ranges in Pango units relative to the layout's left edge, as start and end
            // pairs freed with g_free.
            pango_layout_line_get_x_ranges(l, range[0], range[1], &ranges, &n);
            int y0 = 0, y1 = 0;
            pango_layout_iter_get_line_yrange(it, &y0, &y1);
            for (int k = 0; k < n; ++k)
                fn(origin.x + ranges[2 * k] / double(PANGO_SCALE), origin.y + y0 / double(PANGO_SCALE),
                   (ranges[2 * k + 1] - ranges[2 * k]) / double(PANGO_SCALE), (y1 - y0) / double(PANGO_SCALE));
            g_free(ranges);
        } while (pango_layout_iter_next_line(it));
        pango_layout_iter_free(it);
    };
    cairo_save(cr);
    // The selection background is painted before the text, so the text sits on top.
    if (sel && selBk != CR_INVALID) {
        colour(selBk, alpha);
        forSelection([&](double x, double y, double w, double h) {
            cairo_rectangle(cr, x, y, w, h);
            cairo_fill(cr);
        });
    }
    colour(text, alpha);
    cairo_move_to(cr, origin.x, origin.y);
    pango_cairo_update_layout(cr, impl_->layout);
    pango_cairo_show_layout(cr, impl_->layout);
    // The text is drawn a second time only when the selection has its own, different text colour.
    if (sel && selText != CR_INVALID && selText != text) {
        // The selected characters again, in the selection's text colour, clipped to them.
        cairo_new_path(cr);
        forSelection([&](double x, double y, double w, double h) { cairo_rectangle(cr, x, y, w, h); });
        cairo_clip(cr);
        colour(selText, alpha);
        cairo_move_to(cr, origin.x, origin.y);
        pango_cairo_show_layout(cr, impl_->layout);
    }
    // Restoring removes the clip and the source colour set here.
    cairo_restore(cr);
}

}  // namespace SOUI
