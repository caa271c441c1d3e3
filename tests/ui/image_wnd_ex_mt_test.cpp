// The image control with download: its class name and attributes, pictures from local files
// and from a loopback HTTP server (ready, refused, oversized, cancelled by destruction), the
// ready message that reaches only a control that still exists, the circle cut and painting.
#include "ui/image_wnd_ex.h"

#include <thread>

#include "services/app_messages.h"
#include "tests/services/local_http_server.h"
#include "tests/ui/ui_fixture.h"

using namespace pressa::test;
using pressa::test::HttpReply;
using pressa::test::HttpRequest;
using pressa::test::LocalHttpServer;

namespace {

// Counts the ready messages the host hands to it.
class ProbeImage : public SImageWndEx {
    // Registers under the name imgexprobe so layouts can create the probe, which answers as its
    // SImageWndEx base for everything else.
    SOUI_CLASS_NAME(ProbeImage, SImageWndEx, L"imgexprobe")
public:
    // Static, and so shared by every probe; SetUp and the tests reset it before counting.
    static inline int readyCount = 0;
    BOOL ProcessSwndMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& lResult) override {
        // Counts first, then forwards, so the base control still handles the message as usual.
        if (msg == WM_ASYNC_IMAGE_READY) ++readyCount;
        return SImageWndEx::ProcessSwndMessage(msg, wp, lp, lResult);
    }
};

// The pixels read back below are 0xAARRGGBB: this red reads as 0xFFE61414 and the blue (20, 40,
// 230) as 0xFF1428E6.
constexpr COLORREF kRed = SOUI::RGBA(230, 20, 20, 255);
constexpr COLORREF kBlue = SOUI::RGBA(20, 40, 230, 255);

// Fills a w by h bitmap with one color, saves it as PNG and returns the file's bytes; each call
// writes over the same scratch file.
std::string PngBytes(int w, int h, COLORREF color, pressa::test::TempDir& dir) {
    SOUI::SAutoRefPtr<SOUI::IBitmap> bmp;
    bmp.Attach(SOUI::IBitmap::Create(w, h));
    {
        SOUI::IRenderTarget rt(bmp);
        rt.FillSolidRect(CRect(0, 0, w, h), color);
    }
    std::filesystem::path path = dir / "scratch.png";
    bmp->SaveToPng(path.string());
    return pressa::test::read_file(path);
}

std::string Url(const std::filesystem::path& p) { return "file://" + p.string(); }

class ImageWndExTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Both classes are registered so layouts can name imgex as well as imgexprobe.
        app_->RegisterWindowClass<SImageWndEx>();
        app_->RegisterWindowClass<ProbeImage>();
        AddLayouts({{"LAYOUT:imghost", R"(<SOUI width="300" height="200"><root colorBkgnd="#FFFFFF"/></SOUI>)"}});
        host_ = std::make_unique<SDlgBaseWnd>(L"LAYOUT:imghost");
        host_->Create(nullptr, 10, 10, 0, 0);
        // The counter is static, so every test starts it from zero.
        ProbeImage::readyCount = 0;
    }
    void TearDown() override {
        // Destroys the host only while its handle is live, because some tests destroy it
        // themselves.
        if (host_ && host_->m_hWnd) host_->DestroyWindow();
        host_.reset();
        UiTest::TearDown();
    }
    // An image control from XML in the host; its url (if any) starts loading.
    ProbeImage* AddImage(const std::wstring& attrs, SDlgBaseWnd* host = nullptr) {
        host = host ? host : host_.get();
        // pos 0,0,@100,@60 makes the control 100 by 60 at the host's top-left, the size the pixel
        // checks assume.
        std::wstring xml = L"<imgexprobe name=\"img\" pos=\"0,0,@100,@60\" " + attrs + L"/>";
        auto* img = static_cast<ProbeImage*>(host->GetRoot()->CreateChildren(xml.c_str()));
        // Lays out at once so reads and renders see the control at its final size.
        host->UpdateLayoutNow();
        return img;
    }
    // Runs the loop until `done` holds. Workers change what it tests without waking the
    // loop, so it looks again every millisecond.
    static bool WaitFor(const std::function<bool()>& done) {
        // 60000 rounds of at least one millisecond each bound the wait to about a minute before it
        // gives up with false.
        for (int i = 0; i < 60000; ++i) {
            TestDriver::RunUntilIdle();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Waits until the control has no load queued or running, then lets the loop hand over
    // what the loads posted.
    static void Settle(SImageWndEx* img) {
        // Inside a void helper the ASSERT only leaves Settle; the calling test goes on after
        // reporting the failure.
        ASSERT_TRUE(WaitFor([&] { return img->GetPendingLoads() == 0; }));
        TestDriver::RunUntilIdle();
    }
    std::string Png(int w, int h, COLORREF color) { return PngBytes(w, h, color, dir_); }
    std::filesystem::path WritePng(const std::string& rel, int w, int h, COLORREF color) {
        return dir_.write(rel, Png(w, h, color));
    }
    static std::uint32_t PictureAt(SImageWndEx* img, int x, int y) {
        std::uint32_t px = 0;
        // Reads the holder's own picture, not the screen, and gives 0 when there is no picture.
        img->GetHolder()->WithPicture([&](SOUI::IBitmap* b) { px = b ? b->GetPixel(x, y) : 0; });
        return px;
    }
    std::uint32_t ShownAt(int x, int y) {
        SOUI::SAutoRefPtr<SOUI::IBitmap> shot;
        // Renders the host afresh on every call, so coordinates are host pixels.
        shot.Attach(TestDriver(host_.get()).Render());
        return shot->GetPixel(x, y);
    }

    std::unique_ptr<SDlgBaseWnd> host_;
};

TEST_F(ImageWndExTest, LayoutsNameItInAnyCaseAndItAnswersItsOwnSpellingThenItsBases) {
    // An upper-case tag still creates the control, which reports its class in lower case.
    auto* img = host_->GetRoot()->CreateChildren(L"<IMGEX name=\"big\"/>");
    ASSERT_NE(img, nullptr);
    EXPECT_STREQ(img->GetObjectClass(), L"imgex");
    // IsClass matches only the exact lower-case spelling, then the bases img and window.
    for (auto [name, answer] : {std::pair{L"imgex", true},
                                {L"img", true},
                                {L"window", true},
                                {L"IMGEX", false},
                                {L"imgEx", false},
                                {L"icon", false}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(img->IsClass(name), answer);
    }
}

TEST_F(ImageWndExTest, AttributesTakeTheirValuesAndRejectUnknownFiltersAndShapes) {
    // Hex is read with either prefix case: 0x10 is 16 and 0X20 is 32, while 250 is taken as
    // decimal.
    auto* img = AddImage(L"url_toconn=\"0x10\" url_tosend=\"250\" url_torecv=\"0X20\" url_retries=\"5\"");
    EXPECT_EQ(img->GetConnectTimeout(), 16);
    EXPECT_EQ(img->GetSendTimeout(), 250);
    EXPECT_EQ(img->GetReceiveTimeout(), 32);
    EXPECT_EQ(img->GetAttempts(), 5);

    struct Case {
        const wchar_t* name;
        const wchar_t* value;
        HRESULT result;
    };
    const Case cases[] = {
        {L"filter", L"none", S_OK},         {L"filter", L"high", S_OK},          {L"filter", L"best", E_INVALIDARG},
        {L"shape", L"circle", S_OK},        {L"shape", L"square", E_INVALIDARG}, {L"shape", L"none", S_OK},
        {L"keepSkinRatio", L"FALSE", S_OK}, {L"wndShapeChange", L"yes", S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::wstring(c.name) + L"=" + c.value);
        EXPECT_EQ(img->SetAttribute(c.name, c.value), c.result);
    }
    // "best" was refused after "high" was taken, so high remains.
    EXPECT_EQ(img->GetFilter(), SOUI::kHigh_FilterLevel) << "a rejected value leaves the last good one";
    EXPECT_EQ(img->GetShape(), SImageWndEx::Shape::None);
    EXPECT_FALSE(img->GetKeepSkinRatio()) << "\"false\" in any case is false";
    EXPECT_TRUE(img->GetWndShapeChange()) << "any other text is true";

    // "true" is not a number and reads as 0, that is off, while "12" is non-zero and reads as on.
    for (auto [value, on] : {std::pair{L"1", true}, {L"0", false}, {L"true", false}, {L"12", true}}) {
        img->SetAttribute(L"url_changeLoad", value);
        EXPECT_EQ(img->GetChangeLoad(), on) << "decimal, non-zero is true: " << SOUI::S_CW2A(value);
    }
}

TEST_F(ImageWndExTest, FileUrlsLoadTheirPathWhateverTheCaseOfThePrefix) {
    std::filesystem::path red = WritePng("pics/red.png", 20, 10, kRed);
    // The path after each prefix is absolute, so every URL carries three slashes.
    for (const char* prefix : {"file://", "FILE://", "File://"}) {
        SCOPED_TRACE(prefix);
        ProbeImage::readyCount = 0;
        auto* img = AddImage(L"url=\"" + SOUI::S_CA2W(prefix + red.string()) + L"\"");
        Settle(img);
        // Exactly one ready message per completed load.
        EXPECT_EQ(ProbeImage::readyCount, 1) << "the host handed the ready message to the control";
        EXPECT_TRUE(img->GetHolder()->HasState(CASyncBitmap::kPictureLoaded));
        EXPECT_EQ(PictureAt(img, 5, 5), 0xFFE61414u);
        // The point 50,30 lies well outside the 20 by 10 picture, so red there means the picture
        // was stretched.
        EXPECT_EQ(ShownAt(50, 30), 0xFFE61414u) << "stretched over the control";
        // Destroyed so the next prefix gets a new control of the same name.
        host_->GetRoot()->DestroyChild(img);
    }
}

// Only the leading "file:///" is the scheme; the same letters further on are part of the path.
TEST_F(ImageWndExTest, FileSchemeLettersInsideThePathStayInThePath) {
    WritePng("d/file:/pic.png", 8, 8, kRed);
    WritePng("d/pic.png", 8, 8, kBlue);
    // The repeated slashes after file: collapse in the filesystem, so this URL reaches the red
    // file in the folder named file:, while dropping the inner letters as a scheme would reach the
    // blue d/pic.png.
    std::string url = "file://" + (dir_ / "d").string() + "/file:///pic.png";
    ASSERT_TRUE(std::filesystem::exists((dir_ / "d").string() + "/file:///pic.png"));
    auto* img = AddImage(L"url=\"" + SOUI::S_CA2W(url) + L"\"");
    Settle(img);
    EXPECT_EQ(PictureAt(img, 4, 4), 0xFFE61414u) << "the file under the folder named \"file:\"";
}

TEST_F(ImageWndExTest, AnEmptyUrlDropsThePictureAtOnceAndPostsNothing) {
    auto* img = AddImage(L"url=\"" + SOUI::S_CA2W(Url(WritePng("a.png", 10, 10, kRed))) + L"\"");
    Settle(img);
    ASSERT_TRUE(img->GetHolder()->HasPicture());
    ProbeImage::readyCount = 0;
    // The picture is dropped synchronously, before the loop runs.
    img->LoadUrl(L"");
    EXPECT_FALSE(img->GetHolder()->HasPicture()) << "before the task has run";
    Settle(img);
    EXPECT_EQ(ProbeImage::readyCount, 0);
    // White is the host's own background, so no picture is painted.
    EXPECT_EQ(ShownAt(50, 30), 0xFFFFFFFFu);
}

TEST_F(ImageWndExTest, AFileThatIsNoPictureLeavesNoPicture) {
    auto* img = AddImage(L"url=\"" + SOUI::S_CA2W(Url(WritePng("a.png", 10, 10, kRed))) + L"\"");
    Settle(img);
    dir_.write("not.png", "plain text");
    ProbeImage::readyCount = 0;
    img->LoadUrl(SOUI::S_CA2W(Url(dir_ / "not.png")));
    Settle(img);
    EXPECT_FALSE(img->GetHolder()->HasPicture());
    // Unlike a failed download, a file that does not decode leaves no picture, not even the
    // previous one.
    EXPECT_EQ(ProbeImage::readyCount, 0);
}

TEST_F(ImageWndExTest, ACircleShapeCutsThePictureToTheInscribedEllipse) {
    // The 100 by 60 picture matches the control, so the ellipse has half-axes 50 and 30 around
    // 50,30.
    auto* img = AddImage(L"shape=\"circle\" url=\"" + SOUI::S_CA2W(Url(WritePng("c.png", 100, 60, kBlue))) + L"\"");
    Settle(img);
    img->GetHolder()->WithPicture([](SOUI::IBitmap* b) {
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->Size(), SOUI::CSize(100, 60));
    });
    // For 8,8 the ellipse sum is (42/50)² + (22/30)² ≈ 0.71 + 0.54 = 1.25, above 1, so that point
    // is outside; outside pixels must have alpha 0.
    for (auto [x, y] : {std::pair{0, 0}, {99, 0}, {0, 59}, {99, 59}, {8, 8}, {91, 51}})
        EXPECT_EQ(PictureAt(img, x, y) >> 24, 0u) << "outside the ellipse at " << x << "," << y;
    // For 3,30 the sum is (47/50)² ≈ 0.88, below 1, so the point is inside and keeps the opaque
    // blue.
    for (auto [x, y] : {std::pair{50, 30}, {3, 30}, {96, 30}, {50, 2}, {50, 57}})
        EXPECT_EQ(PictureAt(img, x, y), 0xFF1428E6u) << "inside the ellipse at " << x << "," << y;
}

TEST_F(ImageWndExTest, TileModesPlaceThePictureAndOtherModesShowOnlyTheSkin) {
    std::wstring url = SOUI::S_CA2W(Url(WritePng("t.png", 30, 20, kRed)));
    struct Case {
        int tile;
        // With a 30 by 20 picture, 10,10 lies inside it at its own size, 45,10 is past its width
        // and 70,30 is past both sides; green is the control's colorBkgnd.
        std::uint32_t at10, at45, at70;  // pixels at (10,10), (45,10), (70,30)
    };
    const Case cases[] = {
        {0, 0xFFE61414u, 0xFFE61414u, 0xFFE61414u},  // stretched over the whole control
        {1, 0xFFE61414u, 0xFF00FF00u, 0xFF00FF00u},  // at its own size in the corner
        {2, 0xFFE61414u, 0xFFE61414u, 0xFFE61414u},  // repeated
        {3, 0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u},  // only the skin
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tile);
        auto* img = AddImage(L"colorBkgnd=\"#00FF00\" tile=\"" + std::to_wstring(c.tile) + L"\" url=\"" + url + L"\"");
        Settle(img);
        EXPECT_EQ(ShownAt(10, 10), c.at10);
        EXPECT_EQ(ShownAt(45, 10), c.at45);
        EXPECT_EQ(ShownAt(70, 30), c.at70);
        host_->GetRoot()->DestroyChild(img);
    }
}

TEST_F(ImageWndExTest, WithChangeLoadTheSameUrlLoadsOnce) {
    std::string png = Png(4, 4, kRed);
    // The server answers every request with the same picture.
    LocalHttpServer server([&](const HttpRequest&) { return HttpReply{200, png, "image/png"}; });
    std::wstring url = SOUI::S_CA2W(server.url("/p.png"));
    // With url_changeLoad 1 the second LoadUrl of the same url is skipped, so one request; with 0
    // both go out.
    for (auto [changeLoad, loads] : {std::pair{1, 1}, {0, 2}}) {
        SCOPED_TRACE(changeLoad);
        size_t before = server.requests().size();
        auto* img = AddImage(L"url_changeLoad=\"" + std::to_wstring(changeLoad) + L"\"");
        img->LoadUrl(url);
        img->LoadUrl(url);
        Settle(img);
        // The server outlives the cases, so only the requests added since this case began are
        // counted.
        EXPECT_EQ(server.requests().size() - before, static_cast<size_t>(loads));
        host_->GetRoot()->DestroyChild(img);
    }
}

TEST_F(ImageWndExTest, ADownloadedPictureShowsAndTheHostIsTold) {
    std::string png = Png(16, 16, kBlue);
    LocalHttpServer server([&](const HttpRequest&) { return HttpReply{200, png, "image/png"}; });
    auto* img = AddImage(L"url=\"" + SOUI::S_CA2W(server.url("/avatar.png")) + L"\"");
    Settle(img);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "GET");
    EXPECT_EQ(server.requests()[0].target, "/avatar.png");
    EXPECT_EQ(ProbeImage::readyCount, 1);
    EXPECT_EQ(ShownAt(50, 30), 0xFF1428E6u);
}

// A failed request keeps the picture shown before; every attempt is made; nothing is posted.
TEST_F(ImageWndExTest, RefusedAndOversizedDownloadsShowNothingNew) {
    // The 200 by 200 PNG's size is checked to exceed the 300-byte cap, so only the capped case
    // fails for its size.
    std::string small = Png(8, 8, kBlue), large = Png(200, 200, kBlue);
    struct Case {
        const char* name;
        int status;
        const std::string* body;
        size_t cap;
    };
    const Case cases[] = {
        {"not found (with a picture for a body)", 404, &small, SImageWndEx::kDefaultMaxDownloadBytes},
        {"server error", 500, &small, SImageWndEx::kDefaultMaxDownloadBytes},
        {"larger than the cap", 200, &large, 300},
    };
    std::wstring previous = SOUI::S_CA2W(Url(WritePng("prev.png", 8, 8, kRed)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(large.size(), 300u);
        LocalHttpServer server([&](const HttpRequest&) { return HttpReply{c.status, *c.body, "image/png"}; });
        // A local red picture loads first, so the checks can see it survive; url_retries of 2
        // gives the two requests counted below.
        auto* img = AddImage(L"url_retries=\"2\" url=\"" + previous + L"\"");
        Settle(img);
        ProbeImage::readyCount = 0;
        // The cap is set before the load starts.
        img->SetMaxDownloadBytes(c.cap);
        img->LoadUrl(SOUI::S_CA2W(server.url("/p.png")));
        Settle(img);
        EXPECT_EQ(server.requests().size(), 2u) << "both attempts";
        EXPECT_EQ(ProbeImage::readyCount, 0);
        EXPECT_EQ(PictureAt(img, 4, 4), 0xFFE61414u) << "the previous picture stays";
        host_->GetRoot()->DestroyChild(img);
    }
}

// Only http and https go to the network client: other schemes (a local file through another
// spelling, ftp) load nothing.
TEST_F(ImageWndExTest, OtherSchemesAreNotFetched) {
    std::filesystem::path png = WritePng("s.png", 8, 8, kRed);
    for (const std::string& url :
         std::vector<std::string>{"file://localhost" + png.string(), "ftp://127.0.0.1/s.png", "dict://127.0.0.1/x"}) {
        SCOPED_TRACE(url);
        // A single attempt with a 2000 ms connect timeout keeps any stray fetch short.
        auto* img = AddImage(L"url_retries=\"1\" url_toconn=\"2000\" url=\"" + SOUI::S_CA2W(url) + L"\"");
        Settle(img);
        EXPECT_FALSE(img->GetHolder()->HasPicture());
        host_->GetRoot()->DestroyChild(img);
    }
}

// Destroying the control aborts a download that would otherwise wait an hour for a silent
// server; the control is never reached afterwards.
TEST_F(ImageWndExTest, DestroyingTheControlCancelsARunningDownload) {
    LocalHttpServer silent(nullptr);
    auto* img = AddImage(L"url_toconn=\"3600000\" url_torecv=\"3600000\" url=\"" +
                         SOUI::S_CA2W(silent.url("/slow.png")) + L"\"");
    // A copy of the holder survives the control so its state and owners can be checked afterwards.
    std::shared_ptr<CASyncBitmap> holder = img->GetHolder();
    // Waits until the server has the request, so the download is certainly running when the host
    // goes.
    ASSERT_TRUE(WaitFor([&] { return silent.requests().size() == 1; }));
    ASSERT_EQ(img->GetPendingLoads(), 1u);
    // Destroying the host destroys the control with it.
    host_->DestroyWindow();
    TestDriver::RunUntilIdle();
    EXPECT_EQ(ProbeImage::readyCount, 0);
    EXPECT_FALSE(holder->HasPicture());
    // A count of 1 means only this test's copy still refers to the picture.
    EXPECT_EQ(holder.use_count(), 1) << "the control and its task have let go of the picture";
}

// The ready message names the control by its handle: when the control is destroyed between
// the post and its handling, the message is dropped without touching it.
TEST_F(ImageWndExTest, AReadyMessageForADestroyedControlIsDropped) {
    auto* img = AddImage(L"url=\"" + SOUI::S_CA2W(Url(WritePng("r.png", 10, 10, kRed))) + L"\"");
    std::shared_ptr<CASyncBitmap> holder = img->GetHolder();
    // Wait for the worker without running the loop, so the message stays queued.
    for (int i = 0; i < 30000 && (!holder->HasState(CASyncBitmap::kPictureLoaded) || img->GetPendingLoads()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(holder->HasState(CASyncBitmap::kPictureLoaded));
    // The control is destroyed while its ready message is still in the queue.
    host_->GetRoot()->DestroyChild(img);
    TestDriver::RunUntilIdle();
    EXPECT_EQ(ProbeImage::readyCount, 0);
}

TEST_F(ImageWndExTest, AReadyMessageReachesOnlyAnImageControlOfThatHost) {
    auto* img = AddImage(L"");
    SOUI::SWindow* plain = host_->GetRoot()->CreateChildren(L"<window name=\"plain\"/>");
    SDlgBaseWnd other(L"LAYOUT:imghost");
    other.Create(nullptr, 400, 10, 0, 0);
    auto* elsewhere = AddImage(L"", &other);
    // Only an image control in the host named in the call is delivered to; a plain window, a
    // control in another host and handle 0 all answer false, so the count is 1.
    EXPECT_TRUE(pressa::ui::DeliverImageReady(host_.get(), 0, img->GetSwnd()));
    EXPECT_FALSE(pressa::ui::DeliverImageReady(host_.get(), 0, plain->GetSwnd()));
    EXPECT_FALSE(pressa::ui::DeliverImageReady(host_.get(), 0, elsewhere->GetSwnd()));
    EXPECT_FALSE(pressa::ui::DeliverImageReady(host_.get(), 0, 0));
    EXPECT_EQ(ProbeImage::readyCount, 1);
    // other lives on the stack and is not destroyed by TearDown.
    other.DestroyWindow();
}

TEST_F(ImageWndExTest, AScaleChangeLoadsTheUrlAgainUnlessChangeLoadIsSet) {
    std::wstring url = SOUI::S_CA2W(Url(WritePng("s.png", 10, 10, kRed)));
    for (auto [changeLoad, ready] : {std::pair{0, 2}, {1, 1}}) {
        SCOPED_TRACE(changeLoad);
        ProbeImage::readyCount = 0;
        auto* img = AddImage(L"url_changeLoad=\"" + std::to_wstring(changeLoad) + L"\" url=\"" + url + L"\"");
        Settle(img);
        // Switching between 150 and 200 changes the scale whatever it was before.
        host_->SetScale(host_->GetScale() == 150 ? 200 : 150);
        Settle(img);
        // With url_changeLoad 0 the scale change loads again, so two ready messages; with 1 only
        // the first load's.
        EXPECT_EQ(ProbeImage::readyCount, ready);
        host_->GetRoot()->DestroyChild(img);
    }
}

TEST_F(ImageWndExTest, KeepSkinRatioFitsALargeSkinAndCentresIt) {
    SOUI::SAutoRefPtr<SOUI::IBitmap> wide;
    wide.Attach(SOUI::IBitmap::LoadFromFile(WritePng("skins/wide.png", 200, 50, kRed).string()));
    auto* skin = new SOUI::SSkinImgList;
    skin->SetName(L"test_wide");
    skin->SetImage(wide);
    // The pool keeps its own reference, so the local one is released next.
    SOUI::SSkinPoolMgr::getSingleton().GetGlobalPool()->AddSkin(skin);
    skin->Release();
    auto* img = AddImage(L"skin=\"test_wide\" keepSkinRatio=\"1\" colorBkgnd=\"#00FF00\"");
    // 100 x 60 control: the 200 x 50 skin becomes 100 x 25, centred at rows 17 to 42.
    EXPECT_EQ(ShownAt(50, 16), 0xFF00FF00u);
    // Rows 16 and 43 lie just outside the centred skin and rows 18 and 41 just inside, keeping
    // clear of the rounded edge rows 17 and 42.
    EXPECT_EQ(ShownAt(50, 18), 0xFFE61414u);
    EXPECT_EQ(ShownAt(50, 41), 0xFFE61414u);
    EXPECT_EQ(ShownAt(50, 43), 0xFF00FF00u);
    img->SetAttribute(L"keepSkinRatio", L"0");
    // Row 5 would be green under the fitted skin; red there shows the skin now covers the whole
    // control.
    EXPECT_EQ(ShownAt(50, 5), 0xFFE61414u) << "without it the kit stretches the skin";
}

}  // namespace
