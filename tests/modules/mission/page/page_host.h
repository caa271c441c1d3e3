#pragma once
// A stand-in for the main window of the mission pages' tests, headless through the kit's
// test driver: one page's part control under a caption strip. It hands the page the messages
// the main window hands the current page (the parts get every application message and the
// timer; WM_FILE_ADDED and WM_OUTDIR_CHANGED go to the page's own operations), runs the page's
// LoadFiles on a loader thread for WM_LOAD_FILES and keeps what WM_IMPORT_FAILURES reports,
// counts the mask, and closes as the main window does (a page that is ready to close, or
// agrees to close, lets it).
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "services/app_messages.h"
#include "ui/compress_part.h"
#include "ui/dlg_base_wnd.h"
#include "ui/part_ctrl.h"

namespace pressa::test {

// The host's layout, with the part control of one page ("part_gif" or "part_video").
inline std::string PageHostLayout(const std::string& part, const std::string& pageLayout, int width = 1280,
                                  int height = 760) {
    return R"(<SOUI name="mission_page_host" title="砾森图片压缩软件" width=")" + std::to_string(width) +
           R"(" height=")" + std::to_string(height) + R"(" trCtx="text">
 <root layout="vbox" colorBkgnd="#F4F6FA">
  <window size="-2,48" colorBkgnd="#FFFFFF">
   <text pos="20,|0" offset="0,-0.5" font="size:16,bold:1" colorText="#1F2329">砾森图片压缩软件</text>
  </window>
  <window size="-2,1" colorBkgnd="#E6E8EE"/>
  <part name=")" +
           part + R"(" size="-2,0" weight="1" src="layout:)" + pageLayout + R"("/>
 </root>
</SOUI>)";
}

class PageHost : public SDlgBaseWnd {
public:
    PageHost() : SDlgBaseWnd(L"LAYOUT:mission_page_host") {}
    ~PageHost() override { JoinLoader(); }

    // Makes the page current: its part joins the parts, gets the handler and WM_INITDIALOG,
    // then the page is activated.
    void Attach(ICompressPart* page, int moduleId) {
        page_ = page;
        moduleId_ = moduleId;
        AttachPartHandler(this, page->GetPartCtrl(), page);
        page->OnActivate(moduleId, 0);
    }
    // The page is no longer current (the page manager's switch).
    void Detach() {
        if (!page_) return;
        // A host whose window is gone has destroyed the part with it.
        if (m_hWnd && ::IsWindow(m_hWnd)) {
            RemovePartWnd(page_->GetPartCtrl());
            page_->GetPartCtrl()->SetHandler(nullptr);
        }
        page_ = nullptr;
    }

    bool IsLoading() const { return loader_.joinable(); }
    void JoinLoader() {
        if (loader_.joinable()) loader_.join();
    }

    // What the host saw.
    std::vector<ImportFailureMap> imports;  // one per WM_IMPORT_FAILURES
    std::vector<LPARAM> importModules;
    std::vector<size_t> loadSizes;  // paths per WM_LOAD_FILES
    int loadRequests = 0;
    int filesAdded = 0;
    int outdirChanges = 0;
    int mask = 0;
    int maskShown = 0;
    bool closed = false;
    int closeAsked = 0;

protected:
    bool ProcessOwnMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override {
        switch (msg) {
            case WM_LOAD_FILES: {
                std::unique_ptr<std::vector<std::wstring>> list(reinterpret_cast<std::vector<std::wstring>*>(wParam));
                ++loadRequests;
                loadSizes.push_back(list ? list->size() : 0);
                if (page_ && lParam == moduleId_ && list && !list->empty() && !loader_.joinable()) {
                    ICompressPart* page = page_;
                    loader_ = std::thread([page, paths = std::move(*list)] { page->LoadFiles(paths); });
                }
                lResult = 0;
                return true;
            }
            case WM_IMPORT_FAILURES:
                JoinLoader();
                imports.push_back(*reinterpret_cast<ImportFailureMap*>(wParam));
                importModules.push_back(lParam);
                lResult = 0;
                return true;
            case WM_FILE_ADDED:
                ++filesAdded;
                if (page_) page_->RefreshListState();
                lResult = 0;
                return true;
            case WM_OUTDIR_CHANGED:
                ++outdirChanges;
                if (page_) page_->OnSettingChanged(wParam != 0);
                lResult = 0;
                return true;
            case WM_SHOW_MASK:
                if (++mask == 1) ++maskShown;
                lResult = 0;
                return true;
            case WM_HIDE_MASK:
                --mask;
                lResult = 0;
                return true;
            case WM_CLOSE:
                ++closeAsked;
                if (page_ && (page_->readyToClose || page_->CanClose())) closed = true;
                lResult = 0;
                return true;
        }
        return SDlgBaseWnd::ProcessOwnMessage(hWnd, msg, wParam, lParam, lResult);
    }

private:
    ICompressPart* page_ = nullptr;
    int moduleId_ = 0;
    std::thread loader_;
};

}  // namespace pressa::test
