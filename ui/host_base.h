#pragma once
// What both window bases (SDlgBase for modal dialogs, SDlgBaseWnd for modeless host windows)
// add to a kit host window: theme styles from the window's own layout, the program's tooltip
// manager in place of the kit's, growth on a display change and scaling to the monitor's DPI.
// THostBase holds these once; each base adds its own steps to the message map through
// ProcessOwnMessage.
#include "platform/kit/host.h"
#include "services/app_messages.h"
#include "ui/dpi.h"
#include "ui/image_wnd_ex.h"
#include "ui/tooltip_slot.h"

class SMgrTooltip;

namespace pressa::ui {

// The process-wide theme the windows take their styles from.
const SOUI::SStringW& ThemeName();

// The style pool of a window's layout: emptied and taken off the kit's pool stack when the
// window is built again, filled from the "themeStyle" block of the current theme, and pushed
// when it holds styles.
void LoadThemeStyles(SOUI::SStylePool* pool, pugi::xml_node layoutRoot);
// On a display change: a window shorter than its layout's minimum grows towards it, within
// the new screen size.
void ApplyDisplayGrowth(SOUI::SHostWnd* host, LPARAM newScreenSize);
// A wrap-content host (width or height "-1") resized to what its tree now needs; the kit
// sizes such a host only when it is built.
void FitHostToContent(SOUI::SHostWnd* host);

// KitHost: the kit's SHostWnd or SHostDialog.
template <class KitHost>
class THostBase : public KitHost {
public:
    // layout: "TYPE:name" of the window's layout.
    explicit THostBase(const wchar_t* layout) : KitHost(layout) { stylePool_.Attach(new SOUI::SStylePool); }
    ~THostBase() override { SOUI::SStylePoolMgr::getSingleton().PopStylePool(stylePool_); }

    BOOL InitFromXml(pugi::xml_node xmlNode, int nWidth = 0, int nHeight = 0) override {
        LoadThemeStyles(stylePool_, xmlNode);
        return KitHost::InitFromXml(xmlNode, nWidth, nHeight);
    }

    SMgrTooltip* GetTooltipMgr() const { return tipMgr_.Get(); }
    SOUI::SStylePool* GetStylePool() const { return stylePool_; }

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override {
        BOOL oldHandled = this->IsMsgHandled();
        BOOL ret = _ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
        this->SetMsgHandled(oldHandled);
        return ret;
    }

    // The message map: the shared steps, the base's own, the kit's map, then DPI scaling.
    BOOL _ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult, DWORD dwMsgMapID) {
        switch (uMsg) {
            case WM_CREATE:
                lResult = this->OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam));
                if (useTooltipMgr_ && lResult != -1) tipMgr_.Install(this, this->GetMsgLoop());
                return TRUE;
            case WM_DESTROY:
                tipMgr_.Remove(this);
                break;  // on to the kit's own destruction
            case WM_DISPLAYCHANGE:
                ApplyDisplayGrowth(this, lParam);
                lResult = 0;
                return TRUE;
            case WM_ASYNC_IMAGE_READY:
                if (DeliverImageReady(this, wParam, lParam)) {
                    lResult = 0;
                    return TRUE;
                }
                break;
        }
        if (ProcessOwnMessage(hWnd, uMsg, wParam, lParam, lResult)) return TRUE;
        if (KitHost::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID)) return TRUE;
        if (uMsg == WM_INITDIALOG || uMsg == WM_DPICHANGED) {
            HandleDpiMessage(this, uMsg, wParam, lParam);
            if (uMsg == WM_DPICHANGED) lResult = 0;
        }
        return FALSE;
    }

protected:
    // The base's own steps, between the shared ones and the kit's map; true when consumed
    // (lResult then holds the answer).
    virtual bool ProcessOwnMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) {
        return false;
    }

    SOUI::SAutoRefPtr<SOUI::SStylePool> stylePool_;
    // Tooltip windows clear it: they are tooltips themselves.
    bool useTooltipMgr_ = true;
    TooltipSlot tipMgr_;
};

}  // namespace pressa::ui
