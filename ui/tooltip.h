#pragma once
// Tooltips of the program: the manager every host window installs in place of the kit's
// tooltip, the default light tip that shows when the mouse rests on an element, and the dark
// tip with an arrow that module pages attach to their file lists.
#include <map>

#include "ui/dlg_base_wnd.h"

namespace pressa::ui {
// Timers of the tooltip windows.
inline constexpr UINT_PTR kTipShowTimer = 1;
inline constexpr UINT_PTR kTipAutoPopTimer = 2;
}  // namespace pressa::ui

namespace pressa::ui {

// What both tooltip windows share: the tip they hold, the relay of mouse messages and the two
// timers. They delete themselves when their window is destroyed; owners destroy the window,
// never the object.
class STooltipBase : public SOUI::IToolTip, public SDlgBaseWnd {
public:
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void UpdateTip(const SOUI::TIPID& id, SOUI::CRect rc, LPCWSTR pszTip, int nScale) override;
    void ClearTip() override;
    void RelayEvent(const MSG* pMsg) override;

    const SOUI::SStringW& GetTipText() const { return tipText_; }
    const SOUI::CRect& GetTipRect() const { return tipRect_; }
    const SOUI::TIPID& GetTipId() const { return tipIdent_; }
    int GetDelay() const { return delayMs_; }
    int GetAutoPop() const { return autoPopMs_; }

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

protected:
    STooltipBase(const wchar_t* layout, int delayMs, int maxTextWidth);

    void OnFinalMessage(HWND) override { delete this; }
    // Moves the still hidden window where the tip will show, for a mouse move at `pt`
    // (client coordinates of the message's window).
    virtual void PlaceHidden(const MSG* pMsg, SOUI::CPoint pt) = 0;
    // The window rectangle at which the laid-out tip shows.
    virtual SOUI::CRect PlaceForShow(const SOUI::CRect& rcWnd) = 0;
    virtual void OnTipText(const SOUI::TIPID&) {}

    void ShowTip();
    // Hidden, with no rectangle and no text; the auto-pop timer stops.
    void Forget();
    void OnTipTimer(UINT_PTR id);
    void LayoutForText();

    SOUI::SStringW tipText_;
    SOUI::CRect tipRect_;
    SOUI::TIPID tipIdent_;
    SOUI::SWindow* txtTip_ = nullptr;
    int delayMs_;
    int autoPopMs_ = 5000;
    int maxTextWidth_;
};

}  // namespace pressa::ui

// The default tip ("LAYOUTGLOBAL:dlg_tooltip"): 300 ms after the mouse rests, 24 pixels below
// the cursor, inside the monitor's work area.
class STooltipCmn : public pressa::ui::STooltipBase {
public:
    STooltipCmn();
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

protected:
    void PlaceHidden(const MSG* pMsg, SOUI::CPoint pt) override;
    SOUI::CRect PlaceForShow(const SOUI::CRect& rcWnd) override;
};

// The page tip ("LAYOUT:dlg_tooltip"): at once, centred above the hovered cell with its arrow
// 2 pixels above the cell. "\n" written in a tip text breaks the line.
class STooltip : public pressa::ui::STooltipBase {
public:
    STooltip();
    HWND GetTipHost() const { return tipHost_; }

protected:
    void PlaceHidden(const MSG* pMsg, SOUI::CPoint pt) override;
    SOUI::CRect PlaceForShow(const SOUI::CRect& rcWnd) override;
    void OnTipText(const SOUI::TIPID& id) override;
    SOUI::CRect PlaceAbove(HWND host, const SOUI::CRect& rcWnd) const;

    HWND tipHost_ = nullptr;
};

// The tooltip of a host window: routes each element's tip to the tooltip registered for it,
// else to its own STooltipCmn (key 0).
class SMgrTooltip : public SOUI::IToolTip {
public:
    SMgrTooltip();
    ~SMgrTooltip() override;
    SMgrTooltip(const SMgrTooltip&) = delete;
    SMgrTooltip& operator=(const SMgrTooltip&) = delete;

    // The tips of `window` go to `tooltip` from now on (replacing an earlier one); a null
    // tooltip gives them back to the default tip.
    void SetWindowToolTip(SOUI::SWindow* window, SOUI::IToolTip* tooltip);
    // The tooltip that serves tips of that element now.
    SOUI::IToolTip* GetToolTipFor(SOUI::SWND swnd);
    STooltipCmn* GetDefaultTip();

    void UpdateTip(const SOUI::TIPID& id, SOUI::CRect rc, LPCWSTR pszTip, int nScale) override;
    void ClearTip() override;
    void RelayEvent(const MSG* pMsg) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

private:
    struct Entry {
        SOUI::IToolTip* tip = nullptr;
        // The tooltip's own window when it is a host window. Tooltip windows delete
        // themselves with their window, so an entry whose window is gone is dropped unread.
        HWND hwnd = nullptr;
    };
    static bool IsAlive(const Entry& e);
    std::vector<SOUI::IToolTip*> LiveTips();

    std::map<SOUI::SWND, Entry> tips_;
};
