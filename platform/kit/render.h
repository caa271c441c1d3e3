#pragma once
// Drawing for the window kit on Cairo and Pango: bitmaps, fonts and the render target that
// every element paints through. Both hosts paint the same way; only the surface differs.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/kit/obj_ref.h"
#include "platform/kit/types.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace SOUI {

enum FilterLevel { kNone_FilterLevel = 0, kLow_FilterLevel, kMedium_FilterLevel, kHigh_FilterLevel };
enum ExpandMode { EM_NULL = 0, EM_STRETCH, EM_TILE };

// A premultiplied ARGB32 image. A vector image (SVG) keeps its source as well, so that it is
// drawn sharp when it is shown larger than its own size (a scaled layout, a display with more
// device pixels per pixel).
class IBitmap : public TObjRefImpl<IObjRef> {
public:
    // Decodes PNG, JPEG, GIF (first frame), BMP or SVG; null when the data is not an image.
    static IBitmap* LoadFromFile(const std::string& utf8Path);
    static IBitmap* LoadFromMemory(const void* data, size_t size);
    // The same, decoded at `want` pixels (vector images are drawn at that size, others are
    // scaled); an empty size keeps the image's own.
    static IBitmap* LoadFromMemory(const void* data, size_t size, CSize want);
    // From straight (not premultiplied) 0xAARRGGBB pixels, `stride` in pixels.
    static IBitmap* FromArgb(int width, int height, const std::uint32_t* argb, int stride);
    static IBitmap* Create(int width, int height);  // transparent
    // Takes a reference to the surface.
    static IBitmap* FromSurface(cairo_surface_t* surface);

    int Width() const;
    int Height() const;
    CSize Size() const { return CSize(Width(), Height()); }
    cairo_surface_t* GetSurface() const { return surface_; }
    bool IsVector() const { return !vectorSource_.empty(); }
    // What to draw the image from when each of its pixels covers `devicePixels` device pixels
    // each way: a vector image rendered anew at that density (in half steps, at most 4), else
    // the image itself. Either way the surface measures Width() x Height() in user units.
    cairo_surface_t* GetSurfaceForScale(double devicePixels) const;
    // Straight 0xAARRGGBB of one pixel (0 outside).
    std::uint32_t GetPixel(int x, int y) const;
    bool SaveToPng(const std::string& utf8Path) const;

private:
    explicit IBitmap(cairo_surface_t* s) : surface_(s) {}
    ~IBitmap() override;
    cairo_surface_t* surface_;
    std::string vectorSource_;
    // Renderings of a vector image at higher densities, by density in half steps.
    mutable std::vector<std::pair<int, cairo_surface_t*>> sharper_;
};

// Font description as layouts write it: "face:宋体,size:14,bold:1,italic:1,underline:1,strike:1"
// ("adding:+2" adds to the default size). Sizes are pixels at 100 % scale.
struct FontDesc {
    SStringW face;
    int size = 12;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;

    static FontDesc Parse(const SStringW& text, const FontDesc& base);
    static FontDesc Default();
    bool operator==(const FontDesc& o) const {
        return face == o.face && size == o.size && bold == o.bold && italic == o.italic && underline == o.underline &&
               strike == o.strike;
    }
};
// The process-wide default font (kit default: Noto Sans CJK SC, 12 px).
void SetDefaultFont(const FontDesc& f);

class IRenderTarget {
public:
    // Draws on `cr` (not owned).
    explicit IRenderTarget(cairo_t* cr);
    // Draws into a bitmap (holds a reference to it).
    explicit IRenderTarget(IBitmap* target);
    ~IRenderTarget();
    IRenderTarget(const IRenderTarget&) = delete;
    IRenderTarget& operator=(const IRenderTarget&) = delete;

    cairo_t* GetCairo() const { return cr_; }

    void FillSolidRect(const RECT& rc, COLORREF cr);
    void DrawRectangle(const RECT& rc, COLORREF cr, int width = 1);
    void FillRoundRect(const RECT& rc, POINT radius, COLORREF cr);
    void DrawRoundRect(const RECT& rc, POINT radius, COLORREF cr, int width = 1);
    void FillEllipse(const RECT& rc, COLORREF cr);
    void DrawEllipse(const RECT& rc, COLORREF cr, int width = 1);
    void DrawLine(POINT a, POINT b, COLORREF cr, int width = 1);
    void FillPolygon(const std::vector<POINT>& pts, COLORREF cr);
    void Clear(COLORREF cr = 0);

    // Font and text. The scale (percent) multiplies the font size.
    void SetFont(const FontDesc& font, int scale = 100);
    const FontDesc& GetFont() const { return font_; }
    int GetFontScale() const { return fontScale_; }
    void SetTextColor(COLORREF cr) { textColor_ = cr; }
    COLORREF GetTextColor() const { return textColor_; }
    // DT_* flags: alignment, DT_SINGLELINE, DT_WORDBREAK, DT_END_ELLIPSIS, DT_CALCRECT (only
    // measures: rc gets the text's rectangle).
    void DrawText(const SStringW& text, RECT& rc, UINT format, BYTE alpha = 0xFF);
    void DrawText(const SStringW& text, const RECT& rc, UINT format, BYTE alpha = 0xFF) {
        RECT r = rc;
        DrawText(text, r, format, alpha);
    }
    // Width and height of the text on one line (or wrapped at maxWidth when it is > 0).
    CSize MeasureText(const SStringW& text, int maxWidth = -1) const;
    // Characters of the text that no installed font can draw in the current font.
    int CountUnknownGlyphs(const SStringW& text) const;

    // Bitmaps: the source rectangle of the bitmap into the destination rectangle.
    void DrawBitmap(const RECT& dst, IBitmap* bmp, const RECT& src, BYTE alpha = 0xFF, ExpandMode mode = EM_STRETCH,
                    FilterLevel filter = kLow_FilterLevel);
    void DrawBitmap(const RECT& dst, IBitmap* bmp, BYTE alpha = 0xFF) {
        DrawBitmap(dst, bmp, CRect(0, 0, bmp->Width(), bmp->Height()), alpha);
    }
    // Nine-patch: corners kept, edges and centre stretched (or tiled).
    void DrawBitmap9Patch(const RECT& dst, IBitmap* bmp, const RECT& src, const RECT& margins, BYTE alpha = 0xFF,
                          ExpandMode mode = EM_STRETCH, FilterLevel filter = kLow_FilterLevel);

    // Clipping, nested; each push is undone by one PopClip.
    void PushClipRect(const RECT& rc);
    void PushClipRoundRect(const RECT& rc, POINT radius);
    void PushClipEllipse(const RECT& rc);
    void PopClip();
    CRect GetClipBox() const;

    // Draws everything until PopLayer with a constant alpha.
    void PushLayer(BYTE alpha);
    void PopLayer();

    void OffsetViewportOrg(int dx, int dy);
    CPoint GetViewportOrg() const { return origin_; }

private:
    void Init();
    // Device pixels per unit of the current drawing (the surface's own scale times the
    // transformation's).
    double DeviceDensity() const;
    void SetColor(COLORREF cr, BYTE alpha = 0xFF);
    void RoundRectPath(const RECT& rc, POINT radius, double inset);

    cairo_t* cr_ = nullptr;
    bool ownsCairo_ = false;
    SAutoRefPtr<IBitmap> target_;
    FontDesc font_;
    int fontScale_ = 100;
    COLORREF textColor_ = RGBA(0, 0, 0, 255);
    int clipDepth_ = 0;
    std::vector<int> layers_;
    CPoint origin_;
    struct PangoState;
    std::unique_ptr<PangoState> pango_;
};

// One block of text laid out for an editor: caret rectangles, hit tests, line moves and
// drawing with a selection. Character indices count the wide characters of the text.
class STextLayout {
public:
    STextLayout();
    ~STextLayout();
    STextLayout(const STextLayout&) = delete;
    STextLayout& operator=(const STextLayout&) = delete;

    // '\n' starts a new line (only when multi-line; otherwise it shows as a blank).
    void SetText(const SStringW& text, bool multiLine);
    const SStringW& GetText() const { return text_; }
    void SetFont(const FontDesc& font, int scale);
    // Wraps at a width in pixels; 0 or less does not wrap.
    void SetWrapWidth(int px);
    // DT_LEFT, DT_CENTER or DT_RIGHT inside the wrap width.
    void SetAlignment(UINT dtAlign);
    // Underlines a range of characters (the input method's composition) and colours
    // ranges as links.
    void SetUnderline(int start, int end);
    void SetLinkRanges(const std::vector<std::pair<int, int>>& ranges, COLORREF color);

    CSize GetSize() const;
    int GetLineHeight() const;
    int GetLineCount() const;
    int GetLineOfIndex(int index) const;
    // Caret rectangle in front of character index (0..length), 1 pixel wide.
    CRect IndexToRect(int index) const;
    // The caret index nearest to a point (origin of the layout at 0,0).
    int PointToIndex(CPoint pt) const;
    // The index on the line `lines` away (negative: up) nearest to x.
    int MoveLines(int index, int lines, int x) const;
    int LineStart(int index) const;
    int LineEnd(int index) const;

    // Draws at origin; the selection [selStart, selEnd) on a background colour with its own
    // text colour (CR_INVALID keeps the text colour).
    void Draw(IRenderTarget* rt, CPoint origin, COLORREF text, int selStart, int selEnd, COLORREF selBk,
              COLORREF selText, BYTE alpha = 0xFF);

private:
    int ByteOf(int index) const;
    int IndexOf(int byte) const;
    void Update() const;

    struct Impl;
    std::unique_ptr<Impl> impl_;
    SStringW text_;
    std::vector<int> bytes_;  // byte offset of every character, and of the end
};

}  // namespace SOUI
