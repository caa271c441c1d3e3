/*
 * Loads pictures for SImageWndEx off the interface thread. LoadUrl puts a CLoadFile task on a pool
 * with one worker. The task reads a file or downloads over HTTP into a CASyncBitmap that it shares
 * with the control, optionally cropping the picture to a circle. It then posts
 * WM_ASYNC_IMAGE_READY with the control's SWND to the host window. DeliverImageReady passes that
 * message on to the control, which invalidates, and OnPaint draws the held picture under the
 * holder's mutex. The holder's active flag and mutex are the only link between the two threads.
 */
#include "ui/image_wnd_ex.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <cwctype>

#include "platform/kit/strconv.h"
#include "services/app_messages.h"
#include "services/http.h"
#include "services/text.h"

namespace {

// The prefix includes the third slash, which is later kept as the root of the path.
constexpr std::wstring_view kFilePrefix = L"file:///";

bool StartsWithNoCase(const std::wstring& text, std::wstring_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::towlower(text[i]) != std::towlower(prefix[i])) return false;
    return true;
}

// The GET client of a picture download: it takes only http and https, stops as soon as its
// task is cancelled (libcurl asks the progress function at least once a second, also while
// the server is silent) and refuses an answer larger than the cap.
class PictureQuery : public CCurlHttpQuery {
public:
    // Cancel_ refers to the task's own flag, so the query must not outlive the task that owns it.
    PictureQuery(const std::string& url, uint32_t connectMs, uint32_t totalMs, const std::atomic<bool>& cancel,
                 size_t maxBytes)
        : CCurlHttpQuery(url.c_str(), connectMs, totalMs), cancel_(cancel), maxBytes_(maxBytes) {}

    bool Oversized() const { return oversized_; }

    bool BeforePerform() override {
        // The flag is cleared on every perform, so a retry does not inherit an earlier refusal.
        oversized_ = false;
        // Http and https are the only protocols allowed, for the first request and for redirects.
        // If any option fails, the error is recorded and the request is not made.
        CURLcode rc = curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "http,https");
        if (rc == CURLE_OK) rc = curl_easy_setopt(curl_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        if (rc == CURLE_OK) rc = curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
        if (rc == CURLE_OK) rc = curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, &PictureQuery::Progress);
        if (rc == CURLE_OK) rc = curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, static_cast<void*>(this));
        if (rc != CURLE_OK) {
            SetCurlError(rc);
            return false;
        }
        return true;
    }

    size_t OnWrite(char* data, size_t size, size_t count) override {
        // A cancelled task stops at the next piece of data that arrives.
        if (cancel_.load()) return 0;
        // The check is written so it cannot overflow: the room left is max - min(max, held). With
        // a 1000-byte cap, 900 bytes held and a 200-byte piece, 200 > 100, so the answer is
        // refused.
        if (size != 0 && count > (maxBytes_ - std::min(maxBytes_, response_.size())) / size) {
            oversized_ = true;
            return 0;  // anything but the length given ends the transfer
        }
        return CCurlHttpQuery::OnWrite(data, size, count);
    }

private:
    // Returning a value other than 0 from the transfer-info callback makes libcurl abort the
    // transfer.
    static int Progress(void* object, curl_off_t downloadTotal, curl_off_t, curl_off_t, curl_off_t) {
        auto* self = static_cast<PictureQuery*>(object);
        if (self->cancel_.load()) return 1;
        // The announced length already tells when an answer is too large.
        if (downloadTotal > 0 && static_cast<uint64_t>(downloadTotal) > self->maxBytes_) {
            self->oversized_ = true;
            return 1;
        }
        return 0;
    }

    const std::atomic<bool>& cancel_;
    size_t maxBytes_;
    bool oversized_ = false;
};

// Each task gets a distinct name from this process-wide counter.
std::atomic<int> g_taskCounter{0};

// Layout booleans: "0" and "false" (any case) are false, any other text is true.
bool LayoutBool(const SOUI::SStringW& value) { return !(value == L"0" || value.CompareNoCase(L"false") == 0); }

// A decimal or "0x" hexadecimal integer.
int LayoutInt(const SOUI::SStringW& value) {
    const wchar_t* p = value.c_str();
    while (*p == L' ') ++p;
    // Only a leading "0x" or "0X", after spaces, switches to base 16.
    bool hex = p[0] == L'0' && (p[1] == L'x' || p[1] == L'X');
    return static_cast<int>(std::wcstol(hex ? p + 2 : p, nullptr, hex ? 16 : 10));
}

}  // namespace

// ---- CASyncBitmap ---------------------------------------------------------------------------

void CASyncBitmap::SetActive(bool active) {
    // Deactivating drops the current picture at once.
    active_.store(active);
    if (!active) DropPicture();
}

void CASyncBitmap::SetCrop(bool crop) {
    std::lock_guard<std::mutex> lock(mutex_);
    crop_ = crop;
}

bool CASyncBitmap::HasPicture() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return picture_ != nullptr;
}

void CASyncBitmap::WithPicture(const std::function<void(SOUI::IBitmap*)>& use) const {
    std::lock_guard<std::mutex> lock(mutex_);
    use(picture_);
}

void CASyncBitmap::DropPicture() {
    std::lock_guard<std::mutex> lock(mutex_);
    picture_ = nullptr;
}

// Hold takes ownership of decoded: it is released after cropping, or else attached as it is. Crop_
// is read under the lock, but the cropping itself runs outside it, so painting is not blocked
// meanwhile.
bool CASyncBitmap::Hold(SOUI::IBitmap* decoded) {
    if (!decoded) return false;
    bool crop;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        crop = crop_;
    }
    SOUI::SAutoRefPtr<SOUI::IBitmap> shown;
    if (crop) {
        shown.Attach(CropBitmapToCircle(decoded));
        decoded->Release();
    } else {
        shown.Attach(decoded);
    }
    if (!shown) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    picture_ = std::move(shown);
    return true;
}

bool CASyncBitmap::LoadFromFile(const std::string& utf8Path) {
    // An inactive holder loads nothing and only reports whether it still holds a picture.
    if (!IsActive()) return HasPicture();
    // The old picture is dropped first, so a failed load leaves none.
    DropPicture();
    return Hold(SOUI::IBitmap::LoadFromFile(utf8Path));
}

bool CASyncBitmap::LoadFromMemory(const void* data, size_t length) {
    if (!IsActive()) return HasPicture();
    DropPicture();
    if (!data || length == 0) return false;
    return Hold(SOUI::IBitmap::LoadFromMemory(data, length));
}

SOUI::IBitmap* CropBitmapToCircle(SOUI::IBitmap* source) {
    if (!source) return nullptr;
    // The output has the source's size. A unit circle is scaled by half the width and half the
    // height, so a non-square picture is cut to the ellipse inscribed in it.
    int w = source->Width(), h = source->Height();
    SOUI::IBitmap* out = SOUI::IBitmap::Create(w, h);
    cairo_t* cr = cairo_create(out->GetSurface());
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GOOD);
    cairo_save(cr);
    cairo_translate(cr, w / 2.0, h / 2.0);
    cairo_scale(cr, w / 2.0, h / 2.0);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    // Restoring the matrix keeps the path already built but puts the source back at device origin
    // 0,0.
    cairo_restore(cr);
    cairo_set_source_surface(cr, source->GetSurface(), 0, 0);
    // Padding repeats the edge pixels, so antialiased rims do not fade into transparency.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_fill(cr);
    cairo_destroy(cr);
    // The output is flushed so its pixels are complete before it is drawn or read.
    cairo_surface_flush(out->GetSurface());
    return out;
}

// ---- CLoadFile -------------------------------------------------------------------------------

CLoadFile::CLoadFile(Request request, std::shared_ptr<CASyncBitmap> holder)
    : request_(std::move(request)), holder_(std::move(holder)) {}

bool CLoadFile::Run() {
    // With attempts of 0 or less, nothing is tried and the task fails. A cancel stops the loop
    // between attempts.
    for (int attempt = 1; attempt <= request_.attempts && !cancel_.load(); ++attempt)
        if (LoadOnce()) return true;
    return false;
}

bool CLoadFile::Cancel() {
    // Cancel only sets the flag. A running download notices it in the write and progress
    // callbacks.
    cancel_.store(true);
    return true;
}

bool CLoadFile::LoadOnce() {
    const std::wstring& url = request_.url;
    bool loaded;
    if (StartsWithNoCase(url, kFilePrefix)) {
        // "file:///home/a.png" names /home/a.png: only the scheme and the empty host go.
        loaded = holder_->LoadFromFile(WStringToUtf8(url.substr(kFilePrefix.size() - 1)));
    } else {
        loaded = !url.empty() && Download(WStringToUtf8(url));
    }
    if (!loaded) return false;
    holder_->AddState(CASyncBitmap::kPictureLoaded);
    // A cancelled task, or one whose host window no longer exists, posts nothing. The lParam
    // carries the control's SWND so the host can find it.
    if (!cancel_.load() && ::IsWindow(request_.owner))
        ::PostMessage(request_.owner, WM_ASYNC_IMAGE_READY, 0, static_cast<LPARAM>(request_.control));
    return true;
}

bool CLoadFile::Download(const std::string& url) {
    // Negative timeouts become 0.
    PictureQuery query(url, static_cast<uint32_t>(std::max(0, request_.connectTimeoutMs)),
                       static_cast<uint32_t>(std::max(0, request_.receiveTimeoutMs)), cancel_, request_.maxBytes);
    if (!query.Request() || cancel_.load()) return false;
    const std::string& body = query.GetResponse();
    // A cancel that comes while the picture decodes still counts as a failure.
    return holder_->LoadFromMemory(body.data(), body.size()) && !cancel_.load();
}

// ---- SImageWndEx -----------------------------------------------------------------------------

SImageWndEx::SImageWndEx() : pool_(std::make_unique<CTaskPool>()) { pool_->SetWorkerLimit(1); }

SImageWndEx::~SImageWndEx() { StopLoading(); }

// After this, pool_ is null, and LoadUrl checks for that before adding work.
void SImageWndEx::StopLoading() { pool_.reset(); }

void SImageWndEx::OnDestroy() {
    StopLoading();
    SOUI::SImageWnd::OnDestroy();
}

void SImageWndEx::LoadUrl(const SOUI::SStringW& url) {
    // With url_changeload set, the same url is not loaded again; that includes the reload that
    // OnScaleChanged asks for.
    if (changeLoad_ && url == url_) return;
    // An empty url deactivates the holder, dropping the shown picture; its task then finds nothing
    // to load.
    holder_->SetActive(!url.empty());
    // The crop is read when the picture is held, so the shape in force at load time decides it.
    holder_->SetCrop(shape_ == Shape::Circle);
    url_ = url;
    if (!pool_) return;  // destroyed: nothing loads any more
    CLoadFile::Request request;
    request.owner = GetHostHwnd();
    request.url = url;
    request.control = GetSwnd();
    request.connectTimeoutMs = connectMs_;
    request.receiveTimeoutMs = receiveMs_;
    request.attempts = attempts_;
    request.maxBytes = maxBytes_;
    // The holder is shared with the task, so a picture that finishes loading reaches the control
    // even if the task finishes last.
    pool_->AddTask(FormatWString(L"%d", g_taskCounter.fetch_add(1)), std::make_shared<CLoadFile>(request, holder_));
}

BOOL SImageWndEx::InitFromXml(pugi::xml_node node) {
    // The layout's url loads once every attribute is known, whatever their order.
    loadingXml_ = true;
    BOOL ok = SOUI::SImageWnd::InitFromXml(node);
    loadingXml_ = false;
    if (!pendingUrl_.empty()) LoadUrl(std::exchange(pendingUrl_, SOUI::SStringW()));
    return ok;
}

HRESULT SImageWndEx::SetAttribute(const SOUI::SStringW& nameIn, const SOUI::SStringW& value, BOOL bLoading) {
    SOUI::SStringW name = nameIn.Lowered();
    if (name == L"url") {
        if (loadingXml_) pendingUrl_ = value;
        else LoadUrl(value);
        return S_FALSE;
    }
    if (name == L"url_toconn") {
        connectMs_ = LayoutInt(value);
        return S_FALSE;
    }
    if (name == L"url_tosend") {
        sendMs_ = LayoutInt(value);
        return S_FALSE;
    }
    if (name == L"url_torecv") {
        receiveMs_ = LayoutInt(value);
        return S_FALSE;
    }
    if (name == L"url_retries") {
        attempts_ = LayoutInt(value);
        return S_FALSE;
    }
    if (name == L"url_changeload") {
        // This value is read as a number, not as a layout boolean, so "true" parses as 0 and turns
        // the check off.
        changeLoad_ = std::wcstol(value.c_str(), nullptr, 10) != 0;
        return S_FALSE;
    }
    if (name == L"keepskinratio") {
        keepSkinRatio_ = LayoutBool(value);
        if (!bLoading) Invalidate();
        return S_OK;
    }
    if (name == L"wndshapechange") {
        wndShapeChange_ = LayoutBool(value);
        if (!bLoading) Invalidate();
        return S_OK;
    }
    if (name == L"filter") {
        // A name's index is its FilterLevel. An unknown name leaves the filter unchanged.
        static const wchar_t* const kLevels[] = {L"none", L"low", L"medium", L"high"};
        for (int i = 0; i < 4; ++i)
            if (value == kLevels[i]) {
                pictureFilter_ = static_cast<SOUI::FilterLevel>(i);
                if (!bLoading) Invalidate();
                return S_OK;
            }
        return E_INVALIDARG;
    }
    if (name == L"shape") {
        if (value == L"none") shape_ = Shape::None;
        else if (value == L"circle") shape_ = Shape::Circle;
        else return E_INVALIDARG;
        if (!bLoading) Invalidate();
        return S_OK;
    }
    if (name == L"tile") {
        // Tile 0 stretches the picture over the control, 1 draws it at its own size from the
        // top-left corner, clipped, and 2 tiles it. Any other value draws no picture.
        tile_ = LayoutInt(value);
        if (!bLoading) Invalidate();
        return S_OK;
    }
    return SOUI::SImageWnd::SetAttribute(nameIn, value, bLoading);
}

BOOL SImageWndEx::ProcessSwndMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& lResult) {
    // The message arrives through DeliverImageReady once a picture is held.
    if (msg == WM_ASYNC_IMAGE_READY) {
        Invalidate();
        lResult = 0;
        return TRUE;
    }
    return SOUI::SImageWnd::ProcessSwndMessage(msg, wp, lp, lResult);
}

void SImageWndEx::OnScaleChanged(int scale) {
    int old = GetScale();
    SOUI::SImageWnd::OnScaleChanged(scale);
    // The url loads again at a new scale, unless url_changeload suppresses it.
    if (scale != old) LoadUrl(url_);
}

void SImageWndEx::OnPaint(SOUI::IRenderTarget* rt) {
    // The ellipse clip applies only when a circle shape and wndshapechange are both on.
    bool clip = wndShapeChange_ && shape_ == Shape::Circle;
    if (clip) rt->PushClipEllipse(GetWindowRect());
    if (keepSkinRatio_ && skin_) PaintSkinKeepingRatio(rt);
    else SOUI::SImageWnd::OnPaint(rt);
    // The picture is drawn over whatever the skin or the base painted.
    PaintPicture(rt);
    if (clip) rt->PopClip();
}

void SImageWndEx::PaintSkinKeepingRatio(SOUI::IRenderTarget* rt) {
    PaintBackground(rt, GetClientRect());
    SOUI::CRect rc = GetClientRect();
    SOUI::CSize skin = skin_->GetSkinSize();
    // The skin size is scaled to device pixels: 200x100 at scale 150 becomes 300x150.
    skin.cx = skin.cx * scale_ / 100;
    skin.cy = skin.cy * scale_ / 100;
    if (skin.cx <= 0 || skin.cy <= 0 || rc.IsRectEmpty()) return;
    SOUI::CSize drawn = skin;  // a skin that fits shows at its own size
    // A skin that is too large shrinks to fit while keeping its ratio. A 300x150 skin in a 200x200
    // rectangle has ratio 2, so it is drawn at 200x100 and centred 50 pixels down.
    if (skin.cx > rc.Width() || skin.cy > rc.Height()) {
        float ratio = static_cast<float>(skin.cx) / static_cast<float>(skin.cy);
        drawn.cx = rc.Width();
        drawn.cy = static_cast<int>(static_cast<float>(drawn.cx) / ratio);
        if (drawn.cy > rc.Height()) {
            drawn.cy = rc.Height();
            drawn.cx = static_cast<int>(static_cast<float>(drawn.cy) * ratio);
        }
    }
    int left = rc.left + (rc.Width() - drawn.cx) / 2, top = rc.top + (rc.Height() - drawn.cy) / 2;
    // Frame_ picks the skin state.
    skin_->Draw(rt, SOUI::CRect(left, top, left + drawn.cx, top + drawn.cy), static_cast<DWORD>(frame_));
}

void SImageWndEx::PaintPicture(SOUI::IRenderTarget* rt) {
    // An inactive holder draws nothing, even if a late task left a picture in it.
    if (!holder_->IsActive()) return;
    SOUI::CRect rc = GetWindowRect();
    // The drawing happens under the holder's lock, so a loader cannot swap the bitmap in the
    // middle of a draw.
    holder_->WithPicture([&](SOUI::IBitmap* picture) {
        if (!picture) return;
        SOUI::CRect full(0, 0, picture->Width(), picture->Height());
        switch (tile_) {
            case 0:
                rt->DrawBitmap(rc, picture, full, 0xFF, SOUI::EM_STRETCH, pictureFilter_);
                break;
            case 1: {
                // A 100x80 picture in a 60x200 control shows its top-left 60x80 part, unscaled.
                SOUI::CRect own(rc.TopLeft(), full.Size());
                own.IntersectRect(own, rc);
                rt->DrawBitmap(own, picture, SOUI::CRect(0, 0, own.Width(), own.Height()), 0xFF, SOUI::EM_STRETCH,
                               pictureFilter_);
                break;
            }
            case 2:
                rt->DrawBitmap(rc, picture, full, 0xFF, SOUI::EM_TILE, pictureFilter_);
                break;
            default:
                break;
        }
    });
}

namespace pressa::ui {

bool DeliverImageReady(SOUI::SHostWnd* host, WPARAM wParam, LPARAM lParam) {
    // Without a live host window, the message is left to the rest of the message map.
    if (!host || !host->m_hWnd) return false;
    SOUI::SWindow* control = SOUI::SWindow::GetWindowFromSwnd(static_cast<SOUI::SWND>(lParam));
    // Only an SImageWndEx on this same host accepts the message. Anything else, including a
    // control that no longer exists, answers false, so the host passes the message on.
    if (!control || control->GetHostHwnd() != host->m_hWnd || !control->IsClass(SImageWndEx::GetClassName()))
        return false;
    control->SSendMessage(WM_ASYNC_IMAGE_READY, wParam, lParam);
    return true;
}

}  // namespace pressa::ui
