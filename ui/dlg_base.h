#pragma once
// The two bases of every window of the program: SDlgBase for modal dialogs and SDlgBaseWnd
// for modeless host windows. Both take theme styles from their own layout, install the
// program's tooltip manager, grow on a display change and scale to their monitor's DPI.
// SDlgBase also registers in the modal stack and covers its owner with a mask while it runs;
// SDlgBaseWnd offers the host messages of the hosted pages to its part windows.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/kit/host.h"
#include "services/app_messages.h"
#include "ui/modal_stack.h"

class SDlgBaseWnd;
class SMgrTooltip;

// Sent (WM_QUERY_FRAME_MARGINS) to a dialog's owner before the mask covers it; an owner that
// answers overrides the presets. wParam: the record; lParam: its cornerX field.
struct DlgMaskQuery {
    bool noInflate = false;  // the owner's frame needs no growth
    std::int32_t cornerX = -1;
    std::int32_t cornerY = -1;
    bool useInset = false;  // the four insets below are valid
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

namespace pressa::ui {

// The process-wide theme the windows take their styles from.
const SOUI::SStringW& ThemeName();

// Timer of a dialog that keeps its mask on the owner.
inline constexpr UINT_PTR kMaskFollowTimerId = 2022072717;
inline constexpr UINT kMaskFollowPeriodMs = 500;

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

// Shared by both bases: the program's tooltip manager in place of the kit's.
class TooltipSlot {
public:
    void Install(SOUI::SHostWnd* host, SOUI::SMessageLoop* loop);
    void Remove(SOUI::SHostWnd* host);
    SMgrTooltip* Get() const { return mgr_; }

private:
    SMgrTooltip* mgr_ = nullptr;
    SOUI::SMessageLoop* loop_ = nullptr;
};

}  // namespace pressa::ui

class SDlgBase : public SOUI::SHostDialog, public IDlgRecall {
public:
    // layout: "TYPE:name" of the dialog's layout.
    explicit SDlgBase(const wchar_t* layout);
    ~SDlgBase() override;

    // Runs the dialog over `owner` (null or the desktop window: no mask) and answers the code
    // that ended it; -1 when the window could not be built.
    INT_PTR DoModal(HWND owner = nullptr) override;
    void EndDialog(INT_PTR code) override;
    // DoModal over the owner the modal stack names (the last registered owner window when
    // the stack only knows the desktop).
    virtual INT_PTR DoModalOnTop();

    int CloseDlg() override;
    HWND GetDlgHwnd() override { return m_hWnd; }

    SOUI::SMessageLoop* GetMsgLoop() override;
    BOOL InitFromXml(pugi::xml_node xmlNode, int nWidth = 0, int nHeight = 0) override;

    // The rectangle the mask must cover, in screen coordinates; *corner gets the corner pair
    // the owner asked for ((-1, -1) for none).
    SOUI::CRect GetMaskRect(SOUI::CPoint* corner = nullptr) const;
    SDlgBaseWnd* GetMaskWnd() const { return mask_.get(); }
    HWND GetOwnerWnd() const { return ownerWnd_; }
    SMgrTooltip* GetTooltipMgr() const { return tipMgr_.Get(); }
    SOUI::SStylePool* GetStylePool() const { return stylePool_; }

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;
    BOOL _ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                               DWORD dwMsgMapID);

protected:
    // Builds the tree from the layout; a layout that is missing or does not parse fails the
    // creation, so that DoModal returns at once.
    int OnCreate(LPCREATESTRUCT lpCreate) override;

    SOUI::SAutoRefPtr<SOUI::SStylePool> stylePool_;
    std::shared_ptr<SDlgBaseWnd> mask_;
    HWND ownerWnd_ = nullptr;
    bool inModalRun_ = false;
    pressa::ui::TooltipSlot tipMgr_;

private:
    void CreateMask(HWND owner);
    void ReleaseMask();
    void FollowOwner();
};

class SDlgBaseWnd : public SOUI::SHostWnd {
public:
    explicit SDlgBaseWnd(const wchar_t* layout);
    ~SDlgBaseWnd() override;

    void AddPartWnd(SOUI::SWindow* part);
    // Removes the first entry equal to the part; others stay in order.
    void RemovePartWnd(SOUI::SWindow* part);
    const std::vector<SOUI::SWindow*>& GetPartWnds() const { return parts_; }

    BOOL InitFromXml(pugi::xml_node xmlNode, int nWidth = 0, int nHeight = 0) override;
    SMgrTooltip* GetTooltipMgr() const { return tipMgr_.Get(); }
    SOUI::SStylePool* GetStylePool() const { return stylePool_; }

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;
    BOOL _ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                               DWORD dwMsgMapID);

protected:
    // Offers the message to the part windows in order until one reports it handled.
    bool OfferToParts(UINT uMsg, WPARAM wParam, LPARAM lParam);

    std::vector<SOUI::SWindow*> parts_;  // not owned
    SOUI::SAutoRefPtr<SOUI::SStylePool> stylePool_;
    // Tooltip windows clear it: they are tooltips themselves.
    bool useTooltipMgr_ = true;
    pressa::ui::TooltipSlot tipMgr_;
};
