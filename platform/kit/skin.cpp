/*
 * These are skins, drawable objects configured by XML attributes, and the pools that find them by
 * name. Each SetAttribute lowercases the name, handles its own attributes and passes the rest to
 * its base, ending at ISkinObj (name and alpha). The image list cuts one image into equal frames
 * by state; the frame skin draws such a frame as a nine-patch. The colour rectangle fills a colour
 * per state, the scroll bar draws parts from an image grid or in flat colours, and the GIF skin
 * decodes frames through gdk-pixbuf. SSkinPool holds one reference per named skin, and
 * SSkinPoolMgr searches the pushed pools newest first and then the global pool.
 */
#include "platform/kit/skin.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <cstring>

#include "platform/kit/app.h"
#include "platform/kit/strconv.h"

namespace SOUI {
namespace {

FilterLevel ParseFilter(const SStringW& v) {
    SStringW t = v;
    t.MakeLower();
    if (t == L"none") return kNone_FilterLevel;
    if (t == L"medium") return kMedium_FilterLevel;
    if (t == L"high") return kHigh_FilterLevel;
    // Anything unrecognised, "low" included, gives the low level.
    return kLow_FilterLevel;
}

IBitmap* LoadSkinImage(const SStringW& src) {
    SApplication* app = SApplication::getSingletonPtr();
    return app ? app->LoadImage(src) : nullptr;
}

}  // namespace

HRESULT ISkinObj::SetAttribute(const SStringW& nameIn, const SStringW& value, bool) {
    SStringW name = nameIn;
    name.MakeLower();
    if (name == L"name") {
        name_ = value;
        return S_OK;
    }
    if (name == L"alpha") {
        // Out-of-range values clamp: "300" gives 255 and "-5" gives 0. Text that is not a number
        // gives 0.
        alpha_ = static_cast<BYTE>(std::clamp(static_cast<int>(std::wcstol(value.c_str(), nullptr, 10)), 0, 255));
        return S_OK;
    }
    return E_FAIL;
}

bool ISkinObj::InitFromXml(pugi::xml_node node) {
    // Every attribute is applied as loading, and results are ignored, so unknown or bad attributes
    // do not stop the skin from loading.
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
        SetAttribute(S_CA2W(a.name()), S_CA2W(a.value()), true);
    return true;
}

// ---- image list ---------------------------------------------------------------------------

HRESULT SSkinImgList::SetAttribute(const SStringW& nameIn, const SStringW& value, bool loading) {
    SStringW name = nameIn;
    name.MakeLower();
    if (name == L"src") {
        // If loading fails, image_ is null and the attribute reports an error.
        image_ = LoadSkinImage(value);
        return image_ ? S_OK : E_INVALIDARG;
    }
    if (name == L"states") {
        // The count is at least 1 ("0" or non-numeric text gives 1), so the divisions in
        // GetSkinSize never divide by zero.
        states_ = std::max(1, static_cast<int>(std::wcstol(value.c_str(), nullptr, 10)));
        return S_OK;
    }
    if (name == L"vertical") {
        vertical_ = ParseBool(value);
        return S_OK;
    }
    if (name == L"tile") {
        tile_ = ParseBool(value);
        return S_OK;
    }
    if (name == L"filterlevel") {
        filter_ = ParseFilter(value);
        return S_OK;
    }
    return ISkinObj::SetAttribute(nameIn, value, loading);
}

CSize SSkinImgList::GetSkinSize() const {
    if (!image_) return CSize();
    // A 120x40 horizontal image with 4 states gives 30x40 frames.
    return vertical_ ? CSize(image_->Width(), image_->Height() / states_)
                     : CSize(image_->Width() / states_, image_->Height());
}

CRect SSkinImgList::GetFrameRect(DWORD state) const {
    CSize sz = GetSkinSize();
    // States past the last frame use the last one. With 3 states of width 30, state 5 gives frame
    // 2, which is x 60..90.
    int i = static_cast<int>(std::min<DWORD>(state, static_cast<DWORD>(states_ - 1)));
    return vertical_ ? CRect(0, i * sz.cy, sz.cx, (i + 1) * sz.cy) : CRect(i * sz.cx, 0, (i + 1) * sz.cx, sz.cy);
}

void SSkinImgList::Draw(IRenderTarget* rt, const CRect& rc, DWORD dwState, BYTE byAlpha) {
    if (!image_) return;
    // The skin's alpha scales the caller's: 128 * 128 / 255 gives 64.
    BYTE a = static_cast<BYTE>(byAlpha * alpha_ / 255);
    DrawFrame(rt, rc, GetFrameRect(dwState), a);
}

void SSkinImgList::DrawFrame(IRenderTarget* rt, const CRect& rc, const CRect& src, BYTE alpha) {
    rt->DrawBitmap(rc, image_, src, alpha, tile_ ? EM_TILE : EM_STRETCH, filter_);
}

HRESULT SSkinImgFrame::SetAttribute(const SStringW& nameIn, const SStringW& value, bool loading) {
    SStringW name = nameIn;
    name.MakeLower();
    int v[4] = {0, 0, 0, 0};
    if (name == L"margin") {
        // One value sets all four sides and two set x and y. Four set left, top, right and bottom;
        // any other count is rejected.
        int n = ParseIntList(value, v, 4);
        if (n == 1) margin_ = CRect(v[0], v[0], v[0], v[0]);
        else if (n == 2) margin_ = CRect(v[0], v[1], v[0], v[1]);
        else if (n == 4) margin_ = CRect(v[0], v[1], v[2], v[3]);
        else return E_INVALIDARG;
        return S_OK;
    }
    // The number is parsed before the name is matched. Non-numeric text gives 0.
    int n = static_cast<int>(std::wcstol(value.c_str(), nullptr, 10));
    if (name == L"margin-x") return margin_.left = margin_.right = n, S_OK;
    if (name == L"margin-y") return margin_.top = margin_.bottom = n, S_OK;
    if (name == L"left") return margin_.left = n, S_OK;
    if (name == L"top") return margin_.top = n, S_OK;
    if (name == L"right") return margin_.right = n, S_OK;
    if (name == L"bottom") return margin_.bottom = n, S_OK;
    return SSkinImgList::SetAttribute(nameIn, value, loading);
}

void SSkinImgFrame::DrawFrame(IRenderTarget* rt, const CRect& rc, const CRect& src, BYTE alpha) {
    rt->DrawBitmap9Patch(rc, image_, src, margin_, alpha, tile_ ? EM_TILE : EM_STRETCH, filter_);
}

// ---- colour rectangles --------------------------------------------------------------------

SSkinColorRect::SSkinColorRect() {
    // Every state starts unset, so drawing falls back to the normal colour or draws no fill.
    for (auto& c : colors) c = CR_INVALID;
}

bool SSkinColorRect::IgnoreState() const {
    // True when only the normal colour can be set, meaning the state does not change the drawing.
    return colors[1] == CR_INVALID && colors[2] == CR_INVALID && colors[3] == CR_INVALID;
}

HRESULT SSkinColorRect::SetAttribute(const SStringW& nameIn, const SStringW& value, bool loading) {
    SStringW name = nameIn;
    name.MakeLower();
    // Two accepted names per state, in state order: normal, hover, push, disable.
    static const wchar_t* const kNames[4][2] = {
        {L"normal", L"color"}, {L"hover", L"colorhover"}, {L"pushdown", L"push"}, {L"disable", L"colordisable"}};
    for (int i = 0; i < 4; ++i)
        if (name == kNames[i][0] || name == kNames[i][1]) {
            colors[i] = ParseColor(value);
            // A colour that does not parse is stored as invalid and reported as an error.
            return colors[i] == CR_INVALID ? E_INVALIDARG : S_OK;
        }
    if (name == L"bordercolor") {
        borderColor = ParseColor(value);
        return S_OK;
    }
    if (name == L"borderwidth" || name == L"border") {
        borderWidth = std::max(0, static_cast<int>(std::wcstol(value.c_str(), nullptr, 10)));
        return S_OK;
    }
    if (name == L"cornersize" || name == L"corner" || name == L"radius") {
        int v[2] = {0, 0};
        int n = ParseIntList(value, v, 2);
        if (n == 0) return E_INVALIDARG;
        // "4" gives a radius of 4 both ways, and "4,6" gives 4 across and 6 down.
        corner = CPoint(v[0], n == 2 ? v[1] : v[0]);
        return S_OK;
    }
    return ISkinObj::SetAttribute(nameIn, value, loading);
}

void SSkinColorRect::Draw(IRenderTarget* rt, const CRect& rc, DWORD dwState, BYTE byAlpha) {
    // States above 3 use index 3. An unset state colour falls back to the normal one.
    int i = static_cast<int>(std::min<DWORD>(dwState, 3));
    COLORREF c = colors[i] != CR_INVALID ? colors[i] : colors[0];
    BYTE a = static_cast<BYTE>(byAlpha * alpha_ / 255);
    // A layer is used only below full alpha, so the fill and the border fade as one image instead
    // of the border blending over a faded fill.
    bool layer = a != 0xFF;
    if (layer) rt->PushLayer(a);
    if (c != CR_INVALID) {
        if (corner.x > 0 || corner.y > 0) rt->FillRoundRect(rc, corner, c);
        else rt->FillSolidRect(rc, c);
    }
    if (borderWidth > 0 && borderColor != CR_INVALID) {
        if (corner.x > 0 || corner.y > 0) rt->DrawRoundRect(rc, corner, borderColor, borderWidth);
        else rt->DrawRectangle(rc, borderColor, borderWidth);
    }
    if (layer) rt->PopLayer();
}

// ---- scroll bars --------------------------------------------------------------------------

SSkinScrollbar::SSkinScrollbar() {
    // These are thumb colours by state index 0 to 3, used when no image is given.
    thumb_[0] = RGBA(0xC1, 0xC1, 0xC1, 0xFF);
    thumb_[1] = RGBA(0xA8, 0xA8, 0xA8, 0xFF);
    thumb_[2] = RGBA(0x78, 0x78, 0x78, 0xFF);
    thumb_[3] = RGBA(0xDD, 0xDD, 0xDD, 0xFF);
}

HRESULT SSkinScrollbar::SetAttribute(const SStringW& nameIn, const SStringW& value, bool loading) {
    SStringW name = nameIn;
    name.MakeLower();
    if (name == L"src") {
        image_ = LoadSkinImage(value);
        return image_ ? S_OK : E_INVALIDARG;
    }
    if (name == L"margin") {
        int v[4] = {0, 0, 0, 0};
        int n = ParseIntList(value, v, 4);
        // Any count other than 4 uses the first value for all sides.
        margin_ = n == 4 ? CRect(v[0], v[1], v[2], v[3]) : CRect(v[0], v[0], v[0], v[0]);
        return S_OK;
    }
    if (name == L"hasarrows" || name == L"showarrows") {
        hasArrows_ = ParseBool(value);
        return S_OK;
    }
    if (name == L"thumbcolor") return thumb_[0] = ParseColor(value), S_OK;
    if (name == L"thumbcolorhover") return thumb_[1] = ParseColor(value), S_OK;
    if (name == L"thumbcolorpush") return thumb_[2] = ParseColor(value), S_OK;
    if (name == L"railcolor") return rail_ = ParseColor(value), S_OK;
    return ISkinObj::SetAttribute(nameIn, value, loading);
}

CSize SSkinScrollbar::GetSkinSize() const {
    // Without an image the part size is 8x8.
    if (!image_) return CSize(8, 8);
    // The image is a grid with SB_PARTS columns, one per part, and 4 rows, one per state.
    return CSize(image_->Width() / SB_PARTS, image_->Height() / 4);
}

void SSkinScrollbar::Draw(IRenderTarget* rt, const CRect& rc, DWORD dwState, BYTE byAlpha) {
    // Draw always paints the rail, with the state clamped to 3.
    DrawPart(rt, rc, SB_RAIL_PART, static_cast<int>(std::min<DWORD>(dwState, 3)), true, byAlpha);
}

void SSkinScrollbar::DrawPart(IRenderTarget* rt, const CRect& rc, Part part, int stateIndex, bool vertical,
                              BYTE alpha) {
    if (image_) {
        CSize cell = GetSkinSize();
        // The source cell is column `part`, row `stateIndex`.
        CRect src(part * cell.cx, stateIndex * cell.cy, (part + 1) * cell.cx, (stateIndex + 1) * cell.cy);
        rt->DrawBitmap9Patch(rc, image_, src, margin_, alpha);
        return;
    }
    if (part == SB_THUMB_PART) {
        CRect r = rc;
        // The thumb loses 1 pixel on each side across the bar, and half the shorter side rounds
        // its ends fully. A 10x80 vertical thumb becomes 8x80 with radius 4.
        if (vertical) r.DeflateRect(1, 0);
        else r.DeflateRect(0, 1);
        int rad = std::min(r.Width(), r.Height()) / 2;
        rt->FillRoundRect(r, CPoint(rad, rad), thumb_[stateIndex]);
    } else if (part == SB_RAIL_PART && GetAValue(rail_) != 0) {
        rt->FillSolidRect(rc, rail_);
    }
}

// ---- animated GIF -------------------------------------------------------------------------

HRESULT SSkinGif::SetAttribute(const SStringW& nameIn, const SStringW& value, bool loading) {
    SStringW name = nameIn;
    name.MakeLower();
    if (name == L"src") {
        std::string data;
        SStringW type, resName;
        SApplication* app = SApplication::getSingletonPtr();
        if (!app) return E_FAIL;
        bool ok = false;
        // A value that splits into a type and a name is loaded as given. Otherwise it is tried as
        // a GIF resource and then as an IMG resource, and the first success wins.
        if (SplitResId(value, type, resName)) {
            ok = app->LoadRawBuffer(type, resName, data);
        } else {
            for (const wchar_t* t : {L"GIF", L"IMG"})
                if ((ok = app->LoadRawBuffer(t, value, data))) break;
        }
        if (!ok) return E_INVALIDARG;
        return LoadFromMemory(data.data(), data.size()) ? S_OK : E_INVALIDARG;
    }
    return SSkinAni::SetAttribute(nameIn, value, loading);
}

namespace {

// Frames of a GIF stream, counted from its block structure (the decoder does not say, and
// its iterator wraps around without telling).
int CountGifFrames(const unsigned char* p, size_t n) {
    // 13 bytes are the header plus the logical screen descriptor. Bit 0x80 of byte 10 marks a
    // global colour table of 3 * 2^(n+1) bytes; n = 7 gives 768.
    if (n < 13 || std::memcmp(p, "GIF", 3) != 0) return 0;
    size_t i = 13;
    if (p[10] & 0x80) i += 3u * (1u << ((p[10] & 7) + 1));
    auto skipSubBlocks = [&]() {
        while (i < n && p[i] != 0) i += p[i] + 1u;
        ++i;
    };
    int frames = 0;
    while (i < n) {
        unsigned char b = p[i++];
        // 0x3B is the trailer, 0x21 an extension and 0x2C an image descriptor. Any other byte ends
        // the count with the frames found so far.
        if (b == 0x3B) break;
        if (b == 0x21) {
            ++i;  // label
            skipSubBlocks();
        } else if (b == 0x2C) {
            // The descriptor is 9 bytes, and its last byte holds the local colour table flag and
            // size.
            if (i + 9 > n) break;
            unsigned char flags = p[i + 8];
            i += 9;
            if (flags & 0x80) i += 3u * (1u << ((flags & 7) + 1));
            ++i;  // LZW minimum code size
            skipSubBlocks();
            ++frames;
        } else {
            break;
        }
    }
    return frames;
}

bool ReadAnimation(GdkPixbufAnimation* anim, int frameCount, std::vector<std::pair<cairo_surface_t*, int>>& out) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GTimeVal t{0, 0};
    GdkPixbufAnimationIter* it = gdk_pixbuf_animation_get_iter(anim, &t);
    G_GNUC_END_IGNORE_DEPRECATIONS
    for (int f = 0; f < std::max(1, frameCount); ++f) {
        GdkPixbuf* pb = gdk_pixbuf_animation_iter_get_pixbuf(it);
        if (!pb) break;
        int delay = gdk_pixbuf_animation_iter_get_delay_time(it);
        // The composited frame is copied: the iterator reuses its buffers.
        GdkPixbuf* copy = gdk_pixbuf_copy(pb);
        int w = gdk_pixbuf_get_width(copy), h = gdk_pixbuf_get_height(copy);
        std::vector<std::uint32_t> argb(static_cast<size_t>(w) * static_cast<size_t>(h));
        int n = gdk_pixbuf_get_n_channels(copy), stride = gdk_pixbuf_get_rowstride(copy);
        const guchar* px = gdk_pixbuf_read_pixels(copy);
        bool alpha = gdk_pixbuf_get_has_alpha(copy);
        // The pixel bytes are in R, G, B(, A) order and are packed as straight 0xAARRGGBB. Without
        // an alpha channel every pixel gets 255.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const guchar* p = px + y * stride + x * n;
                std::uint32_t a = alpha ? p[3] : 255u;
                argb[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
                    (a << 24) | (static_cast<std::uint32_t>(p[0]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) |
                    p[2];
            }
        g_object_unref(copy);
        IBitmap* bmp = IBitmap::FromArgb(w, h, argb.data(), w);
        // The surface gets its own reference, so it outlives the bitmap released next. A negative
        // delay is stored as 100 ms and anything under 20 is raised to 20, so 10 becomes 20.
        out.emplace_back(cairo_surface_reference(bmp->GetSurface()), delay < 0 ? 100 : std::max(delay, 20));
        bmp->Release();
        if (delay < 0) break;  // a still image or the last frame of a finite animation
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        g_time_val_add(&t, static_cast<glong>(delay) * 1000);
        gdk_pixbuf_animation_iter_advance(it, &t);
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
    g_object_unref(it);
    return !out.empty();
}
}  // namespace

bool SSkinGif::LoadFromMemory(const void* data, size_t size) {
    // The old frames are dropped even when the new data fails to decode.
    frames_.clear();
    active_ = 0;
    // With no destroy function the stream reads the caller's buffer in place, which is enough
    // because the buffer is used only within this call.
    GInputStream* in = g_memory_input_stream_new_from_data(data, static_cast<gssize>(size), nullptr);
    GError* err = nullptr;
    GdkPixbufAnimation* anim = gdk_pixbuf_animation_new_from_stream(in, nullptr, &err);
    g_object_unref(in);
    if (!anim) {
        if (err) g_error_free(err);
        return false;
    }
    std::vector<std::pair<cairo_surface_t*, int>> raw;
    ReadAnimation(anim, CountGifFrames(static_cast<const unsigned char*>(data), size), raw);
    g_object_unref(anim);
    for (auto& [s, d] : raw) {
        // FromSurface takes its own reference, so the one ReadAnimation added is dropped here.
        IBitmap* b = IBitmap::FromSurface(s);
        cairo_surface_destroy(s);
        Frame f;
        f.bmp.Attach(b);
        f.delay = d;
        frames_.push_back(std::move(f));
    }
    return !frames_.empty();
}

bool SSkinGif::LoadFromFile(const std::string& utf8Path) {
    gchar* contents = nullptr;
    gsize len = 0;
    if (!g_file_get_contents(utf8Path.c_str(), &contents, &len, nullptr)) return false;
    bool ok = LoadFromMemory(contents, len);
    g_free(contents);
    return ok;
}

// The first frame gives the skin's size.
CSize SSkinGif::GetSkinSize() const { return frames_.empty() ? CSize() : frames_[0].bmp->Size(); }

int SSkinGif::GetFrameDelay(int frame) const {
    // With no frames the delay is 100 ms; a frame out of range is clamped to the nearest one.
    if (frames_.empty()) return 100;
    return frames_[static_cast<size_t>(std::clamp(frame, 0, GetFrameCount() - 1))].delay;
}

void SSkinGif::Draw(IRenderTarget* rt, const CRect& rc, DWORD dwState, BYTE byAlpha) {
    if (frames_.empty()) return;
    // The state picks the frame and is clamped to the last one.
    int i = static_cast<int>(std::min<DWORD>(dwState, static_cast<DWORD>(frames_.size() - 1)));
    IBitmap* b = frames_[static_cast<size_t>(i)].bmp;
    rt->DrawBitmap(rc, b, CRect(0, 0, b->Width(), b->Height()), static_cast<BYTE>(byAlpha * alpha_ / 255));
}

// ---- pools --------------------------------------------------------------------------------

SSkinPool::~SSkinPool() { RemoveAll(); }

// This returns the number of skins added. Elements that name no known skin, or skins without a
// name, are skipped, and Release drops the creation reference once the pool holds its own.
int SSkinPool::LoadSkins(pugi::xml_node node) {
    SApplication* app = SApplication::getSingletonPtr();
    if (!node || !app) return 0;
    int n = 0;
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        ISkinObj* skin = app->CreateSkinByName(S_CA2W(c.name()));
        if (!skin) continue;
        skin->InitFromXml(c);
        if (!skin->GetName().empty() && AddSkin(skin)) ++n;
        skin->Release();
    }
    return n;
}

bool SSkinPool::AddSkin(ISkinObj* skin) {
    if (!skin) return false;
    skin->AddRef();
    // A duplicate name replaces the stored skin and releases the old one. Any non-null skin counts
    // as added.
    auto [it, inserted] = skins_.emplace(skin->GetName(), skin);
    if (!inserted) {
        it->second->Release();
        it->second = skin;
    }
    return true;
}

ISkinObj* SSkinPool::GetSkin(const SStringW& name) const {
    auto it = skins_.find(name);
    // No reference is added; the pointer stays usable while the pool holds the skin.
    return it == skins_.end() ? nullptr : it->second;
}

void SSkinPool::RemoveAll() {
    for (auto& [n, s] : skins_) s->Release();
    skins_.clear();
}

SSkinPoolMgr::SSkinPoolMgr() { global_.Attach(new SSkinPool); }

SSkinPoolMgr& SSkinPoolMgr::getSingleton() {
    static SSkinPoolMgr mgr;
    return mgr;
}

void SSkinPoolMgr::PushSkinPool(SSkinPool* pool) {
    if (pool) stack_.emplace_back(pool);
}

bool SSkinPoolMgr::PopSkinPool(SSkinPool* pool) {
    // The newest occurrence is removed. std::next(it).base() is the forward iterator to the same
    // element.
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
        if (it->get() == pool) {
            stack_.erase(std::next(it).base());
            return true;
        }
    return false;
}

ISkinObj* SSkinPoolMgr::GetSkin(const SStringW& name) const {
    // An empty name finds nothing and skips the search.
    if (name.empty()) return nullptr;
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
        if (ISkinObj* s = (*it)->GetSkin(name)) return s;
    return global_->GetSkin(name);
}

void SSkinPoolMgr::Reset() {
    // The pushed pools are dropped; the global pool is emptied but kept.
    stack_.clear();
    global_->RemoveAll();
}

}  // namespace SOUI
