// Drawing: primitives, text, bitmaps and skins on the render target, and the demo window
// rendered headless, checked against what its layout says.
#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "tests/platform/kit/kit_fixture.h"

using namespace SOUI;
using pressa::test::ColorNear;

namespace {

class Render : public pressa::test::KitTest {
protected:
    // A canvas cleared to white.
    IBitmap* Canvas(int w = 100, int h = 100) {
        // The render target is rebuilt after the bitmap is replaced because the previous target
        // was made over the previous canvas; both members change together, so At always reads the
        // surface rt_ draws on.
        canvas_.Attach(IBitmap::Create(w, h));
        rt_ = std::make_unique<IRenderTarget>(canvas_.get());
        // Opaque white, 0xFFFFFFFF, is the colour every check treats as untouched.
        rt_->Clear(RGBA(255, 255, 255, 255));
        return canvas_;
    }
    // Pixels come back as 0xAARRGGBB: RGBA(255, 0, 0, 255) reads as 0xFFFF0000, the form used by
    // every expectation below.
    std::uint32_t At(int x, int y) { return canvas_->GetPixel(x, y); }
    SAutoRefPtr<IBitmap> canvas_;
    std::unique_ptr<IRenderTarget> rt_;
};

TEST_F(Render, FillsLinesAndAlpha) {
    Canvas();
    rt_->FillSolidRect(CRect(10, 10, 20, 20), RGBA(255, 0, 0, 255));
    // Alpha 128 of 255 is about half: over white, red and green drop to about 255 * (1 - 128/255)
    // ≈ 127 = 0x7F, and blue stays 0xFF, hence 0xFF7F7FFF below.
    rt_->FillSolidRect(CRect(30, 10, 40, 20), RGBA(0, 0, 255, 128));
    rt_->DrawLine(CPoint(0, 50), CPoint(100, 50), RGBA(0, 0, 0, 255));
    // The frame's right and bottom edges are exclusive: for 60..70 the outline columns are 60 and
    // 69, while 65 lies inside and 70 lies outside.
    rt_->DrawRectangle(CRect(60, 60, 70, 70), RGBA(0, 128, 0, 255));
    EXPECT_TRUE(ColorNear(At(15, 15), 0xFFFF0000));
    EXPECT_TRUE(ColorNear(At(35, 15), 0xFF7F7FFF)) << "half-transparent blue over white";
    EXPECT_TRUE(ColorNear(At(5, 50), 0xFF000000)) << "a 1-px line covers exactly its row";
    EXPECT_TRUE(ColorNear(At(5, 49), 0xFFFFFFFF));
    EXPECT_TRUE(ColorNear(At(5, 51), 0xFFFFFFFF));
    EXPECT_TRUE(ColorNear(At(60, 65), 0xFF008000)) << "the frame's left column";
    EXPECT_TRUE(ColorNear(At(69, 65), 0xFF008000)) << "the frame's right column is inside the rectangle";
    EXPECT_TRUE(ColorNear(At(65, 65), 0xFFFFFFFF));
    EXPECT_TRUE(ColorNear(At(70, 65), 0xFFFFFFFF));
}

TEST_F(Render, RoundCornersAndClipping) {
    Canvas();
    // With a 10 x 10 corner, pixel (0, 0) lies outside the arc, while (20, 1) on the top edge
    // between the corners is filled.
    rt_->FillRoundRect(CRect(0, 0, 40, 40), CPoint(10, 10), RGBA(255, 0, 0, 255));
    EXPECT_TRUE(ColorNear(At(0, 0), 0xFFFFFFFF)) << "the corner is cut";
    EXPECT_TRUE(ColorNear(At(20, 1), 0xFFFF0000));
    // The ellipse inscribed in 50..100 is centred on (75, 75), so (51, 51) falls outside the curve
    // and stays white; PopClip must undo the clip before the next rectangle clip is pushed.
    rt_->PushClipEllipse(CRect(50, 50, 100, 100));
    rt_->FillSolidRect(CRect(50, 50, 100, 100), RGBA(0, 0, 255, 255));
    rt_->PopClip();
    EXPECT_TRUE(ColorNear(At(51, 51), 0xFFFFFFFF));
    EXPECT_TRUE(ColorNear(At(75, 75), 0xFF0000FF));
    rt_->PushClipRect(CRect(0, 60, 10, 70));
    // The fill covers the whole canvas but lands only inside the 0..10 x 60..70 clip, so (15, 65)
    // stays white.
    rt_->FillSolidRect(CRect(0, 0, 100, 100), RGBA(0, 255, 0, 255));
    rt_->PopClip();
    EXPECT_TRUE(ColorNear(At(5, 65), 0xFF00FF00));
    EXPECT_TRUE(ColorNear(At(15, 65), 0xFFFFFFFF));
}

TEST_F(Render, TextAlignsWrapsAndEllipsises) {
    Canvas(300, 100);
    FontDesc f = FontDesc::Default();
    f.size = 16;
    rt_->SetFont(f);
    // Without a CJK font the characters would be drawn as missing-glyph boxes and none of the
    // sizes measured below would mean anything.
    EXPECT_EQ(rt_->CountUnknownGlyphs(L"砾森图片压缩软件 English"), 0) << "a CJK font is installed";
    CSize one = rt_->MeasureText(L"图片压缩");
    // Four characters at size 16 are expected to be at least 14 px each, so at least 56 px in all.
    EXPECT_GE(one.cx, 4 * 14);
    EXPECT_EQ(rt_->MeasureText(L"").cx, 0);
    // The second argument limits the width to that of four characters, so twelve characters must
    // wrap; the check only asks for at least two line heights.
    CSize wrapped = rt_->MeasureText(L"图片压缩图片压缩图片压缩", one.cx);
    EXPECT_LE(wrapped.cx, one.cx);
    EXPECT_GE(wrapped.cy, 2 * one.cy) << "wrapping at the width of four characters makes three lines";
    for (const wchar_t* broken : {L"图片压缩\n图片压缩", L"图片压缩\r\n图片压缩"}) {
        const CSize lines = rt_->MeasureText(broken);
        EXPECT_GE(lines.cy, 2 * one.cy) << "a line break starts a second line";
        // Less than twice the single width shows the two halves are stacked, not laid side by side
        // with the break ignored.
        EXPECT_LT(lines.cx, 2 * one.cx) << "the lines stand one below the other";
    }

    RECT calc{0, 0, 60, 100};
    // DT_CALCRECT writes the needed size back into calc instead of drawing; with DT_END_ELLIPSIS
    // the answer must not grow past the 60 px it was given.
    rt_->DrawText(L"a long line that cannot fit", calc, DT_SINGLELINE | DT_END_ELLIPSIS | DT_CALCRECT);
    EXPECT_LE(calc.right, 60);

    // Alignment: where the ink starts.
    auto firstInkColumn = [&](UINT align) {
        // Each call starts on a fresh 300 x 40 canvas, and the font is set again because Canvas
        // replaced the render target that held it.
        Canvas(300, 40);
        rt_->SetFont(f);
        rt_->DrawText(L"字", CRect(0, 0, 300, 40), align | DT_SINGLELINE | DT_VCENTER);
        // Scans one-pixel-wide columns from the left and returns the first that holds any dark
        // pixel; -1 means the glyph left no ink at all.
        for (int x = 0; x < 300; ++x)
            if (pressa::test::DarkPixels(canvas_, CRect(x, 0, x + 1, 40)) > 0) return x;
        return -1;
    };
    int left = firstInkColumn(DT_LEFT), centre = firstInkColumn(DT_CENTER), right = firstInkColumn(DT_RIGHT);
    EXPECT_LT(left, 5);
    // one.cx / 8 is half the width of one of the four characters measured earlier: for one.cx =
    // 64, centred ink should start near 150 - 8 = 142, with 12 px allowed for the glyph's side
    // bearing.
    EXPECT_NEAR(centre, 150 - one.cx / 8, 12);
    // Right-aligned ink of a single character must start within the last 20 px of the 300-px row.
    EXPECT_GT(right, 300 - 20);

    // Ellipsised text stays inside its rectangle.
    Canvas(300, 40);
    rt_->SetFont(f);
    // The text is far wider than 100 px; ink inside the box and none in 100..300 show it was
    // shortened rather than drawn across the whole row.
    rt_->DrawText(L"很长很长很长很长很长很长的一行文字", CRect(0, 0, 100, 40),
                  DT_SINGLELINE | DT_END_ELLIPSIS | DT_VCENTER);
    EXPECT_GT(pressa::test::DarkPixels(canvas_, CRect(0, 0, 100, 40)), 20);
    EXPECT_EQ(pressa::test::DarkPixels(canvas_, CRect(100, 0, 300, 40)), 0);
}

TEST_F(Render, BitmapsStretchTileAndNinePatch) {
    // 2 x 2: red, green / blue, white; straight ARGB.
    const std::uint32_t px[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    SAutoRefPtr<IBitmap> bmp;
    // The last argument is the row stride in pixels, here the same as the width of 2.
    bmp.Attach(IBitmap::FromArgb(2, 2, px, 2));
    ASSERT_TRUE(bmp);
    Canvas();
    // Stretching 2 x 2 to 20 x 20 without filtering turns each source pixel into a 10 x 10 block:
    // (2, 2) is red, (17, 2) green and (2, 17) blue.
    rt_->DrawBitmap(CRect(0, 0, 20, 20), bmp, CRect(0, 0, 2, 2), 0xFF, EM_STRETCH, kNone_FilterLevel);
    EXPECT_TRUE(ColorNear(At(2, 2), 0xFFFF0000));
    EXPECT_TRUE(ColorNear(At(17, 2), 0xFF00FF00));
    EXPECT_TRUE(ColorNear(At(2, 17), 0xFF0000FF));
    // The source is the top row only (red, green), repeated across 6 px: columns 40..45 read red,
    // green, red, green, red, green, so 42 is red and 45 green.
    rt_->DrawBitmap(CRect(40, 0, 46, 2), bmp, CRect(0, 0, 2, 1), 0xFF, EM_TILE);
    EXPECT_TRUE(ColorNear(At(42, 0), 0xFFFF0000));
    EXPECT_TRUE(ColorNear(At(45, 0), 0xFF00FF00)) << "the row repeats";
    // Opacity 0x80 blends red half into white: green and blue become about 0x7F, giving
    // 0xFFFF7F7F.
    rt_->DrawBitmap(CRect(60, 0, 70, 10), bmp, CRect(0, 0, 2, 2), 0x80, EM_STRETCH, kNone_FilterLevel);
    EXPECT_TRUE(ColorNear(At(61, 1), 0xFFFF7F7F)) << "half alpha";

    // Nine-patch: a 6 x 6 image with a 2-px black border keeps the border 2 px wide at any size.
    std::vector<std::uint32_t> frame(36, 0xFFFFFF00);
    // Pixels whose x or y is 0, 1, 4 or 5 turn black, leaving a 2 x 2 yellow centre.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            if (x < 2 || y < 2 || x >= 4 || y >= 4) frame[static_cast<size_t>(y * 6 + x)] = 0xFF000000;
    SAutoRefPtr<IBitmap> nine;
    nine.Attach(IBitmap::FromArgb(6, 6, frame.data(), 6));
    Canvas();
    // The margins 2, 2, 2, 2 mark the fixed left, top, right and bottom bands: in 10..60 the
    // columns 10, 11 and 58, 59 stay black while the yellow centre is stretched over 12..57.
    rt_->DrawBitmap9Patch(CRect(10, 10, 60, 40), nine, CRect(0, 0, 6, 6), CRect(2, 2, 2, 2), 0xFF, EM_STRETCH,
                          kNone_FilterLevel);
    EXPECT_TRUE(ColorNear(At(11, 20), 0xFF000000));
    EXPECT_TRUE(ColorNear(At(12, 20), 0xFFFFFF00));
    EXPECT_TRUE(ColorNear(At(57, 20), 0xFFFFFF00));
    EXPECT_TRUE(ColorNear(At(58, 20), 0xFF000000));
}

TEST_F(Render, ImagesDecodeFromFilesAndMemory) {
    // Files written by gdk-pixbuf in the formats the layouts use.
    GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 4, 3);
    // gdk_pixbuf_fill takes 0xRRGGBBAA, so this opaque colour reads back as ARGB 0xFF336699.
    gdk_pixbuf_fill(pb, 0x336699FF);
    for (const char* type : {"png", "jpeg", "bmp"}) {
        SCOPED_TRACE(type);
        std::string path = (dir_ / (std::string("img.") + type)).string();
        // PNG is saved from pb itself; the other formats are saved from a separate pixbuf, which
        // is released straight after saving while pb is released after the loop.
        GdkPixbuf* src = std::string(type) == "png" ? pb : gdk_pixbuf_add_alpha(pb, FALSE, 0, 0, 0);
        ASSERT_TRUE(gdk_pixbuf_save(src, path.c_str(), type, nullptr, nullptr));
        if (src != pb) g_object_unref(src);
        SAutoRefPtr<IBitmap> b;
        b.Attach(IBitmap::LoadFromFile(path));
        ASSERT_TRUE(b);
        EXPECT_EQ(b->Size(), CSize(4, 3));
        // The tolerance of 12 leaves room for JPEG's lossy coding.
        EXPECT_TRUE(ColorNear(b->GetPixel(1, 1), 0xFF336699, 12));
        std::string bytes = pressa::test::read_file(path);
        SAutoRefPtr<IBitmap> m;
        // The same bytes loaded from memory must decode to the same size as the file.
        m.Attach(IBitmap::LoadFromMemory(bytes.data(), bytes.size()));
        ASSERT_TRUE(m);
        EXPECT_EQ(m->Size(), CSize(4, 3));
    }
    g_object_unref(pb);
    std::string gif = pressa::test::MakeGif(3, 2, {0x00FF00});
    SAutoRefPtr<IBitmap> g;
    g.Attach(IBitmap::LoadFromMemory(gif.data(), gif.size()));
    ASSERT_TRUE(g);
    EXPECT_TRUE(ColorNear(g->GetPixel(2, 1), 0xFF00FF00));
    // Bytes that are no image and a file that does not exist both yield null, not an empty bitmap.
    EXPECT_EQ(IBitmap::LoadFromMemory("not an image", 12), nullptr);
    EXPECT_EQ(IBitmap::LoadFromFile((dir_ / "missing.png").string()), nullptr);
}

TEST_F(Render, ImagesDecodeAtASizeAskedFor) {
    // A vector image is drawn at the size asked for: at twice its size its 1-pixel frame is
    // two sharp pixels wide.
    const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
        <rect width="24" height="24" fill="#FF0000"/><rect x="1" y="1" width="22" height="22" fill="#0000FF"/></svg>)";
    SAutoRefPtr<IBitmap> own, big;
    own.Attach(IBitmap::LoadFromMemory(svg.data(), svg.size()));
    // The third argument asks for a size: the 24 x 24 drawing is rendered at 48 x 48, so its
    // one-unit red frame becomes two pixels, red at x = 0 and 1 and blue from x = 2, as row 24
    // checks.
    big.Attach(IBitmap::LoadFromMemory(svg.data(), svg.size(), CSize(48, 48)));
    ASSERT_TRUE(own && big);
    EXPECT_EQ(own->Size(), CSize(24, 24));
    EXPECT_EQ(big->Size(), CSize(48, 48));
    EXPECT_TRUE(ColorNear(big->GetPixel(1, 24), 0xFFFF0000, 8));
    EXPECT_TRUE(ColorNear(big->GetPixel(2, 24), 0xFF0000FF, 8));
    // A raster image is scaled; an empty size keeps its own.
    std::string gif = pressa::test::MakeGif(3, 2, {0x00FF00});
    SAutoRefPtr<IBitmap> g;
    // A raster image is resampled to the size asked for; the empty CSize at the next load keeps
    // its own 3 x 2.
    g.Attach(IBitmap::LoadFromMemory(gif.data(), gif.size(), CSize(6, 4)));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->Size(), CSize(6, 4));
    g.Attach(IBitmap::LoadFromMemory(gif.data(), gif.size(), CSize()));
    EXPECT_EQ(g->Size(), CSize(3, 2));
}

TEST_F(Render, SkinsDrawTheirStates) {
    std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="10" shape-rendering="crispEdges">
        <rect x="0" width="10" height="10" fill="#ff0000"/><rect x="10" width="10" height="10" fill="#00ff00"/>
        <rect x="20" width="10" height="10" fill="#0000ff"/><rect x="30" width="10" height="10" fill="#000000"/></svg>)";
    // The image is a 40 x 10 strip of four 10 x 10 squares, one per state.
    AddResources({{"IMG:four", svg}}, ".svg");
    pugi::xml_document doc;
    doc.load_string(R"(<skin><imglst name="s4" src="IMG:four" states="4"/>
        <colorrect name="cr" normal="#ff0000" hover="#00ff00" borderColor="#0000ff" borderWidth="2" cornerSize="0"/>
        <imglst name="bad" src="IMG:nothing"/><nosuchskin name="x"/></skin>)");
    // Three of the four elements are expected to become skins; the unknown nosuchskin element is
    // not one of them, as GETSKIN(L"x") confirms at the end.
    EXPECT_EQ(SSkinPoolMgr::getSingleton().GetGlobalPool()->LoadSkins(doc.child("skin")), 3);
    ISkinObj* s4 = GETSKIN(L"s4");
    ASSERT_NE(s4, nullptr);
    EXPECT_EQ(s4->GetStates(), 4);
    // states="4" cuts the 40-px-wide strip into four frames, so each state is 10 x 10.
    EXPECT_EQ(s4->GetSkinSize(), CSize(10, 10));
    Canvas();
    const std::uint32_t expect[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF000000};
    // State st is drawn into the 20 x 20 square at x = st * 20, and its centre, st * 20 + 10, must
    // show that state's square.
    for (DWORD st = 0; st < 4; ++st) s4->Draw(rt_.get(), CRect(st * 20, 0, st * 20 + 20, 20), st);
    for (int st = 0; st < 4; ++st) EXPECT_TRUE(ColorNear(At(st * 20 + 10, 10), expect[st])) << st;
    ISkinObj* cr = GETSKIN(L"cr");
    // State 1 is hover (green) and its 2-px blue border covers x = 0; state 2 has no colour of its
    // own and falls back to normal red.
    cr->Draw(rt_.get(), CRect(0, 50, 20, 70), 1);
    cr->Draw(rt_.get(), CRect(30, 50, 50, 70), 2);
    EXPECT_TRUE(ColorNear(At(10, 60), 0xFF00FF00));
    EXPECT_TRUE(ColorNear(At(0, 60), 0xFF0000FF)) << "border";
    EXPECT_TRUE(ColorNear(At(40, 60), 0xFFFF0000)) << "a state without its own colour draws the normal one";
    EXPECT_EQ(GETSKIN(L"x"), nullptr);
}

// Pixels of a row that are neither of two colours: the blur of an edge between them.
int Blurred(IBitmap* bmp, int y, int x0, int x1, std::uint32_t a, std::uint32_t b) {
    // A sharp edge leaves only the two colours, so the count is 0; interpolation between them adds
    // in-between pixels.
    int n = 0;
    for (int x = x0; x < x1; ++x) n += !ColorNear(bmp->GetPixel(x, y), a) && !ColorNear(bmp->GetPixel(x, y), b);
    return n;
}

// A vector image shown larger than its size is drawn from its source, not blown up: its edges
// stay sharp on a scaled layout and on a surface with two device pixels per pixel; a frame of
// an image list never takes colour from the frame beside it.
TEST_F(Render, VectorImagesStaySharpWhenShownLarger) {
    // Two 8 x 8 frames; the first is red on its left half and white on its right half.
    std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="8" shape-rendering="crispEdges">
        <rect x="0" width="4" height="8" fill="#ff0000"/><rect x="4" width="4" height="8" fill="#ffffff"/>
        <rect x="8" width="8" height="8" fill="#0000ff"/></svg>)";
    SAutoRefPtr<IBitmap> vector;
    vector.Attach(IBitmap::LoadFromMemory(svg.data(), svg.size()));
    ASSERT_TRUE(vector);
    EXPECT_TRUE(vector->IsVector());
    EXPECT_EQ(vector->Size(), CSize(16, 8));
    // The same pixels as a plain image, which can only be blown up.
    std::vector<std::uint32_t> px(16 * 8);
    // The vector image at its own size is read pixel by pixel, i % 16 as column and i / 16 as row,
    // so both images start from identical pixels.
    for (int i = 0; i < 16 * 8; ++i) px[i] = vector->GetPixel(i % 16, i / 16);
    SAutoRefPtr<IBitmap> raster;
    raster.Attach(IBitmap::FromArgb(16, 8, px.data(), 16));
    EXPECT_FALSE(raster->IsVector());

    Canvas(64, 64);
    // Both draw the first 8 x 8 frame at four times its size; its red/white edge at source column
    // 4 lands at x = 16, so x = 15 is red and x = 16 white. Row 42 of the vector copy matches row
    // 10 of the raster one.
    rt_->DrawBitmap(CRect(0, 0, 32, 32), raster, CRect(0, 0, 8, 8));
    rt_->DrawBitmap(CRect(0, 32, 32, 64), vector, CRect(0, 0, 8, 8));
    EXPECT_GE(Blurred(canvas_, 10, 0, 32, 0xFFFF0000, 0xFFFFFFFF), 2) << "a plain image blurs when blown up";
    EXPECT_EQ(Blurred(canvas_, 42, 0, 32, 0xFFFF0000, 0xFFFFFFFF), 0) << "the vector image is drawn anew";
    EXPECT_TRUE(ColorNear(At(15, 42), 0xFFFF0000));
    EXPECT_TRUE(ColorNear(At(16, 42), 0xFFFFFFFF));
    // x = 31 is the last destination column, where sampling must not reach source column 8, the
    // blue frame.
    EXPECT_TRUE(ColorNear(At(31, 42), 0xFFFFFFFF)) << "no blue from the second frame at the edge";
    EXPECT_TRUE(ColorNear(At(31, 10), 0xFFFFFFFF)) << "not even for a plain image";

    // A surface with two device pixels per pixel (a GDK window at scale factor 2): the image
    // at its own size gets the device pixels' sharpness.
    SAutoRefPtr<IBitmap> dense;
    dense.Attach(IBitmap::Create(64, 32));
    // At device scale 2 this 64 x 32 bitmap is 32 x 16 in drawing units: the raster draw covers
    // device rows 0..15 and the vector draw rows 16..31, and the red/white edge at unit 4 falls
    // between device pixels 7 and 8.
    cairo_surface_set_device_scale(dense->GetSurface(), 2, 2);
    {
        IRenderTarget rt(dense.get());
        rt.Clear(RGBA(255, 255, 255, 255));
        // At its own size on a 2x surface the raster frame still has to be doubled, so some blur
        // is expected on device row 4.
        rt.DrawBitmap(CRect(0, 0, 8, 8), raster, CRect(0, 0, 8, 8));
        rt.DrawBitmap(CRect(0, 8, 8, 16), vector, CRect(0, 0, 8, 8));
    }
    EXPECT_GE(Blurred(dense, 4, 0, 16, 0xFFFF0000, 0xFFFFFFFF), 1);
    EXPECT_EQ(Blurred(dense, 20, 0, 16, 0xFFFF0000, 0xFFFFFFFF), 0);
    EXPECT_TRUE(ColorNear(dense->GetPixel(7, 20), 0xFFFF0000));
    EXPECT_TRUE(ColorNear(dense->GetPixel(8, 20), 0xFFFFFFFF));
}

// Every test here starts with the demo resources loaded and the demo_main window created and
// shown; a failed Create ends the test in SetUp.
class Demo : public pressa::test::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        pressa::test::LoadDemo(*app_);
        host_ = std::make_unique<SHostWnd>(L"LAYOUT:demo_main");
        ASSERT_NE(host_->Create(nullptr), nullptr);
        host_->ShowWindow(SW_SHOWNORMAL);
    }
    // Returns the named child's window rectangle; a missing child is recorded as a failure and
    // yields an empty rectangle so the remaining checks still run.
    CRect R(const wchar_t* name) {
        SWindow* w = host_->FindChildByName(name);
        EXPECT_NE(w, nullptr) << SOUI::S_CW2A(name);
        return w ? w->GetWindowRect() : CRect();
    }
    std::unique_ptr<SHostWnd> host_;
};

TEST_F(Demo, RendersWhatItsLayoutSays) {
    SAutoRefPtr<IBitmap> bmp;
    // Caption at 0,0,640,40 shows that window rectangles and bitmap pixels share coordinates, so
    // rectangles from R index the bitmap directly.
    bmp.Attach(host_->RenderToBitmap());
    ASSERT_EQ(bmp->Size(), CSize(640, 420));
    EXPECT_EQ(host_->GetWindowText(), L"砾森 Kit 演示");

    CRect caption = R(L"caption");
    EXPECT_EQ(pressa::test::Rect(caption), "0,0,640,40");
    EXPECT_TRUE(ColorNear(bmp->GetPixel(300, 3), 0xFF2A2B32)) << "caption";
    EXPECT_TRUE(ColorNear(bmp->GetPixel(636, 416), 0xFFF5F6FA)) << "root background";

    CRect logo = R(L"logo");
    EXPECT_EQ(pressa::test::Rect(logo), "10,8,34,32");
    EXPECT_TRUE(ColorNear(bmp->GetPixel(logo.left + 1, logo.top + 1), 0xFFFF8800)) << "image skin";
    EXPECT_TRUE(ColorNear(bmp->GetPixel(logo.CenterPoint().x, logo.CenterPoint().y), 0xFFFFFFFF));
    CRect title = R(L"title");
    EXPECT_EQ(title.left, logo.right + 10);
    EXPECT_EQ(title.top + title.Height() / 2, 20) << "centred on the caption";

    CRect progress = R(L"progress");
    EXPECT_EQ(progress.Width(), 260);
    int py = progress.CenterPoint().y;
    // Pixels at 39 % and 41 % of the bar's width, 101 and 106 px in, sit either side of the 40 %
    // boundary.
    EXPECT_TRUE(ColorNear(bmp->GetPixel(progress.left + progress.Width() * 39 / 100, py), 0xFF017FFF)) << "40 % done";
    EXPECT_TRUE(ColorNear(bmp->GetPixel(progress.left + progress.Width() * 41 / 100, py), 0xFFE5E5E5));

    // The ticked box is filled, the empty one is white inside.
    CRect a = R(L"chk_a"), b = R(L"chk_b");
    EXPECT_TRUE(ColorNear(bmp->GetPixel(a.left + 6, a.CenterPoint().y), 0xFF017FFF));
    EXPECT_TRUE(ColorNear(bmp->GetPixel(b.left + 6, b.CenterPoint().y), 0xFFFFFFFF));

    CRect ok = R(L"btn_ok"), cancel = R(L"btn_cancel");
    EXPECT_EQ(ok.Size(), CSize(96, 32));
    EXPECT_EQ(cancel.left, ok.right + 10);
    EXPECT_TRUE(ColorNear(bmp->GetPixel(ok.left + 2, ok.top + 2), 0xFF017FFF)) << "nine-patch skin, normal state";
    EXPECT_GT(pressa::test::DarkPixels(bmp, R(L"txt_cn"), 0x90), 30) << "Chinese text is drawn";
    EXPECT_GT(pressa::test::DarkPixels(bmp, R(L"txt_en"), 0x90), 30);

    CRect tab = R(L"tab");
    // The tab starts after a 16-px margin, the 260-px progress column and a 16-px gap: x = 292.
    EXPECT_EQ(tab.left, 16 + 260 + 16);
    EXPECT_EQ(tab.right, 640 - 16);
    auto* t = host_->FindChildByName2<STabCtrl>(L"tab");
    CRect head0 = t->GetTitleRect(0), head1 = t->GetTitleRect(1);
    EXPECT_TRUE(ColorNear(bmp->GetPixel(head0.left + 3, head0.top + 3), 0xFFFFFFFF)) << "selected header";
    EXPECT_TRUE(ColorNear(bmp->GetPixel(head1.left + 3, head1.top + 3), 0xFFE9ECF2));
    // The scroll view's content is taller than the page: it has a bar.
    auto* scroll = host_->FindChildByName2<SScrollView>(L"scroll");
    ASSERT_NE(scroll, nullptr);
    // Content taller than the page gives a vertical bar (true) but no horizontal one (false).
    EXPECT_TRUE(scroll->HasScrollBar(true));
    EXPECT_FALSE(scroll->HasScrollBar(false));
}

TEST_F(Demo, ReactsToInputAndLanguage) {
    pressa::kit::TestDriver d(host_.get());
    CRect ok = R(L"btn_ok");
    d.Hover(L"btn_ok");
    SAutoRefPtr<IBitmap> bmp;
    // Rendered again after each input so the hover state is part of the picture; Attach replaces
    // the previous bitmap.
    bmp.Attach(host_->RenderToBitmap());
    EXPECT_TRUE(ColorNear(bmp->GetPixel(ok.left + 2, ok.top + 2), 0xFF3399FF)) << "hover state";
    d.Hover(L"btn_close");
    bmp.Attach(host_->RenderToBitmap());
    CRect close = R(L"btn_close");
    EXPECT_TRUE(ColorNear(bmp->GetPixel(close.CenterPoint().x, close.CenterPoint().y), 0xFFE81123));

    auto* scroll = host_->FindChildByName2<SScrollView>(L"scroll");
    CRect linkBefore = R(L"link_help");
    // A wheel step of -1 scrolls down; the content's window rectangle then moves up by exactly the
    // new scroll position.
    d.Wheel(L"scroll", -1);
    EXPECT_GT(scroll->GetScrollPos(true), 0);
    EXPECT_EQ(R(L"link_help").top, linkBefore.top - scroll->GetScrollPos(true)) << "content moves with the view";

    // Clicking the centre of the second header must select page 1.
    d.ClickAt(host_->FindChildByName2<STabCtrl>(L"tab")->GetTitleRect(1).CenterPoint());
    EXPECT_EQ(host_->FindChildByName2<STabCtrl>(L"tab")->GetCurSel(), 1);

    int widthCn = R(L"radio_keep").Width();
    app_->GetTranslator().SetLanguage(L"en");
    // The layout is redone after the language change, so the English caption's greater width shows
    // in the radio button.
    host_->UpdateLayoutNow();
    EXPECT_EQ(host_->FindChildByName(L"radio_keep")->GetWindowText(), L"Original format");
    EXPECT_GT(R(L"radio_keep").Width(), widthCn);
    EXPECT_EQ(host_->FindChildByName(L"btn_ok")->GetWindowText(), L"OK");

    std::string png = (dir_ / "demo.png").string();
    // The snapshot written to PNG is read back to check its size and a caption pixel.
    ASSERT_TRUE(d.Snapshot(png));
    SAutoRefPtr<IBitmap> back;
    back.Attach(IBitmap::LoadFromFile(png));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Size(), CSize(640, 420));
    EXPECT_TRUE(ColorNear(back->GetPixel(300, 3), 0xFF2A2B32));
}

}  // namespace
