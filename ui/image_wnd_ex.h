#pragma once
// The image control with download ("imgex"): the kit's image control that also shows a
// picture loaded in the background, from a local file ("file:///" and a path) or from an
// HTTP(S) address through the program's HTTP client. The picture can be cut to a circle and
// the whole control clipped to one. Loads run one after another on the control's own task
// pool; a finished load posts WM_ASYNC_IMAGE_READY to the host window, which hands it back to
// the control by its element handle, so a control destroyed in the meantime is never reached.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/kit/host_wnd.h"
#include "platform/kit/image_wnd.h"
#include "services/task_pool.h"
#include "ui/state_util.h"

// The picture an image control shares with its loading tasks. The picture and the crop flag
// are guarded by the holder's mutex (bitmaps are reference counted without atomics, so every
// reference change happens under it); the active flag and the state word are atomic.
class CASyncBitmap : public CStateUtil {
public:
    // State bit set after each successful load.
    static constexpr std::int32_t kPictureLoaded = 1;

    CASyncBitmap() = default;
    CASyncBitmap(const CASyncBitmap&) = delete;
    CASyncBitmap& operator=(const CASyncBitmap&) = delete;

    // Decodes a picture file; true when a picture is now held. A holder that is not active
    // loads nothing and answers whether it still holds one.
    bool LoadFromFile(const std::string& utf8Path);
    // The same for bytes in memory (a download).
    bool LoadFromMemory(const void* data, size_t length);

    bool IsActive() const { return active_.load(); }
    // Inactive drops the held picture at once.
    void SetActive(bool active);
    void SetCrop(bool crop);
    bool HasPicture() const;
    // Runs `use` with the held picture (null when none) under the holder's mutex.
    void WithPicture(const std::function<void(SOUI::IBitmap*)>& use) const;

private:
    // Holds the decoded picture, cut to a circle first when the crop flag is set.
    bool Hold(SOUI::IBitmap* decoded);
    void DropPicture();

    mutable std::mutex mutex_;
    std::atomic<bool> active_{true};
    SOUI::SAutoRefPtr<SOUI::IBitmap> picture_;
    bool crop_ = false;
};

// A copy of the picture with everything outside the ellipse inscribed in it transparent.
SOUI::IBitmap* CropBitmapToCircle(SOUI::IBitmap* source);

// One load request of an image control, run on the control's pool.
class CLoadFile : public ITask {
public:
    struct Request {
        HWND owner = nullptr;  // the control's host window, told when the picture is ready
        std::wstring url;
        SOUI::SWND control = 0;  // sent back so that the host finds the control
        int connectTimeoutMs = 30000;
        int receiveTimeoutMs = 30000;
        int attempts = 3;
        size_t maxBytes = 0;  // the largest download taken
    };

    CLoadFile(Request request, std::shared_ptr<CASyncBitmap> holder);

    // Tries the load up to the number of attempts, stopping at the first success or a cancel.
    bool Run() override;
    // Stops a running load soon: a download in progress is aborted.
    bool Cancel() override;

    bool IsCancelled() const { return cancel_.load(); }

private:
    bool LoadOnce();
    bool Download(const std::string& url);

    Request request_;
    std::shared_ptr<CASyncBitmap> holder_;
    std::atomic<bool> cancel_{false};
};

class SImageWndEx : public SOUI::SImageWnd {
    SOUI_CLASS_NAME(SImageWndEx, SOUI::SImageWnd, L"imgex")
public:
    enum class Shape { None, Circle };
    // The largest picture download taken; a larger answer is refused.
    static constexpr size_t kDefaultMaxDownloadBytes = 16u << 20;

    SImageWndEx();
    ~SImageWndEx() override;

    // Starts loading a picture from the url ("file:///" and a path, or an address); an empty
    // url drops the picture at once.
    void LoadUrl(const SOUI::SStringW& url);
    const SOUI::SStringW& GetUrl() const { return url_; }

    HRESULT SetAttribute(const SOUI::SStringW& name, const SOUI::SStringW& value, BOOL bLoading = FALSE) override;
    BOOL InitFromXml(pugi::xml_node node) override;
    BOOL ProcessSwndMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& lResult) override;

    const std::shared_ptr<CASyncBitmap>& GetHolder() const { return holder_; }
    Shape GetShape() const { return shape_; }
    int GetTile() const { return tile_; }
    int GetConnectTimeout() const { return connectMs_; }
    int GetSendTimeout() const { return sendMs_; }
    int GetReceiveTimeout() const { return receiveMs_; }
    int GetAttempts() const { return attempts_; }
    bool GetChangeLoad() const { return changeLoad_; }
    bool GetKeepSkinRatio() const { return keepSkinRatio_; }
    bool GetWndShapeChange() const { return wndShapeChange_; }
    SOUI::FilterLevel GetFilter() const { return pictureFilter_; }
    void SetMaxDownloadBytes(size_t bytes) { maxBytes_ = bytes; }
    // Loads queued or running; the pool is gone once the control is destroyed.
    size_t GetPendingLoads() const { return pool_ ? pool_->GetTaskCount() : 0; }

protected:
    void OnPaint(SOUI::IRenderTarget* rt) override;
    void OnDestroy() override;
    void OnScaleChanged(int scale) override;

private:
    void PaintSkinKeepingRatio(SOUI::IRenderTarget* rt);
    void PaintPicture(SOUI::IRenderTarget* rt);
    // Cancels the queued loads and waits for the running one.
    void StopLoading();

    std::shared_ptr<CASyncBitmap> holder_ = std::make_shared<CASyncBitmap>();
    std::unique_ptr<CTaskPool> pool_;
    SOUI::SStringW url_;
    SOUI::SStringW pendingUrl_;  // the "url" of the layout, loaded once every attribute is set
    bool loadingXml_ = false;
    bool changeLoad_ = false;
    bool keepSkinRatio_ = false;
    bool wndShapeChange_ = false;
    Shape shape_ = Shape::None;
    int tile_ = 0;  // 0 stretched, 1 own size, 2 tiled; other values draw no picture
    SOUI::FilterLevel pictureFilter_ = SOUI::kLow_FilterLevel;
    int connectMs_ = 30000;
    int sendMs_ = 30000;
    int receiveMs_ = 30000;
    int attempts_ = 3;
    size_t maxBytes_ = kDefaultMaxDownloadBytes;
};

namespace pressa::ui {

// A host's handling of WM_ASYNC_IMAGE_READY: hands the message to the image control whose
// element handle it carries when that control is still in this host's tree. Answers whether
// it did; a message for a control that is gone is dropped.
bool DeliverImageReady(SOUI::SHostWnd* host, WPARAM wParam, LPARAM lParam);

}  // namespace pressa::ui
