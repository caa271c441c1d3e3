#pragma once
// The main window as far as one module page is concerned, headless through the kit's test
// driver: it hosts the page on its part control and plays the main window's part in the
// page's messages — file intake on a loader thread, failure reports (shown as the failure
// list when asked), the mask counter, and the close that asks once and then lets the page
// decide. It records what it saw.
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "services/app_messages.h"
#include "ui/compress_part.h"
#include "ui/dlg_base_wnd.h"
#include "ui/dlg_error_result.h"
#include "ui/part_ctrl.h"
#include "ui/tip_china.h"

namespace pressa::test {

class StandInMainWindow : public SDlgBaseWnd {
public:
    // `layout` holds a part control named `partName`; the page's loads are run for lists
    // posted with `moduleId`.
    StandInMainWindow(const wchar_t* layout, const wchar_t* partName, LPARAM moduleId)
        : SDlgBaseWnd(layout), partName_(partName), moduleId_(moduleId) {}
    ~StandInMainWindow() override { JoinLoader(); }

    SCtrlPart* Part() const { return FindChildByName2<SCtrlPart>(partName_.c_str()); }
    void JoinLoader() {
        if (loader_.joinable()) loader_.join();
    }
    bool LoaderRunning() const { return loader_.joinable(); }

    ICompressPart* page = nullptr;
    // WM_LOAD_FILES: the lists the page sent; the page's loader runs on a thread of its own,
    // as under the loading dialog.
    int loads = 0;
    std::vector<std::wstring> lastLoad;
    LPARAM lastLoadModule = 0;
    // WM_IMPORT_FAILURES: the copied map and the module to switch to.
    int importReports = 0;
    ImportFailureMap lastFailures;
    LPARAM lastImportModule = 0;
    bool showImportFailures = false;
    int filesAdded = 0;
    int outdirChanged = 0;
    // The mask counter and every show and hide.
    int maskDepth = 0, maskShows = 0, maskHides = 0;
    // The close procedure: asked once, then the page decides.
    int closeRequests = 0;
    int closeQuestions = 0;
    bool closeConfirmed = false;
    bool destroyedByClose = false;

protected:
    bool ProcessOwnMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override {
        switch (msg) {
            case WM_LOAD_FILES: {
                std::unique_ptr<std::vector<std::wstring>> paths(reinterpret_cast<std::vector<std::wstring>*>(wParam));
                ++loads;
                lastLoad = *paths;
                lastLoadModule = lParam;
                if (page && lParam == moduleId_ && !paths->empty()) {
                    JoinLoader();
                    loader_ = std::thread([p = page, list = *paths] { p->LoadFiles(list); });
                }
                lResult = 0;
                return true;
            }
            case WM_IMPORT_FAILURES:
                JoinLoader();
                ++importReports;
                lastFailures = *reinterpret_cast<ImportFailureMap*>(wParam);
                lastImportModule = lParam;
                if (showImportFailures && !lastFailures.empty()) {
                    SDlgErrorResult dlg(0, L"无法导入该文件，请检查失败原因", lastFailures, L"", L"提示");
                    dlg.DoModal(m_hWnd);
                }
                if (page) page->RefreshListState();
                lResult = 0;
                return true;
            case WM_FILE_ADDED:
                ++filesAdded;
                if (page) page->RefreshListState();
                return true;
            case WM_OUTDIR_CHANGED:
                ++outdirChanged;
                if (page) page->OnSettingChanged(wParam != 0);
                return true;
            case WM_SHOW_MASK:
                ++maskShows;
                ++maskDepth;
                return true;
            case WM_HIDE_MASK:
                ++maskHides;
                --maskDepth;
                return true;
            case WM_CLOSE:
                ++closeRequests;
                if (!closeConfirmed) {
                    ++closeQuestions;
                    SDlgTipChina box(L"提示", L"确定", L"取消");
                    box.AddText(L"是否关闭客户端?");
                    if (box.DoModal(m_hWnd) != SDlgTipChina::kResultOk) return true;
                    closeConfirmed = true;
                }
                if (!page || page->readyToClose || page->CanClose()) {
                    destroyedByClose = true;
                    DestroyWindow();
                }
                return true;
            default:
                return SDlgBaseWnd::ProcessOwnMessage(hWnd, msg, wParam, lParam, lResult);
        }
    }

private:
    std::wstring partName_;
    LPARAM moduleId_;
    std::thread loader_;
};

}  // namespace pressa::test
