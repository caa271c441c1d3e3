#pragma once
// Part controls: elements of the main window that load a layout of their own and hand the
// host messages that concern them to a handler object (the caption bar, the bottom bar and
// every module page).
#include "platform/kit/controls.h"

class SDlgBaseWnd;
class SCtrlPart;

// The kit's caption under its own XML name; it behaves exactly as the kit's caption.
class SCaptionEx : public SOUI::SCaption {
    SOUI_CLASS_NAME(SCaptionEx, SOUI::SCaption, L"captionex")
};

// The code side of a part. A handler tells that it consumed a message by marking it handled
// on its part control (SetMsgHandled(TRUE)).
class ISCtrlPartHandler {
public:
    ISCtrlPartHandler(SDlgBaseWnd* hostWnd, SCtrlPart* partCtrl) : hostWnd_(hostWnd), partCtrl_(partCtrl) {}

    virtual void OnInitDialog(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    virtual void OnCommand(UINT code, UINT id, LPARAM lParam) = 0;
    // Every message from WM_USER on; the host discards the result.
    virtual LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    virtual void OnCopyData(WPARAM wParam, LPARAM lParam) = 0;
    // By default the timer is left to others.
    virtual void OnTimer(UINT_PTR id);

    // The first window of that name anywhere below the part control; null when none.
    SOUI::SWindow* FindChildByName(SOUI::SStringW name) const;
    // The same search through the kit's typed search for "window"; a miss is traced.
    SOUI::SWindow* FindWindowByName(SOUI::SStringW name) const;

    SDlgBaseWnd* GetHostWnd() const { return hostWnd_; }
    SCtrlPart* GetPartCtrl() const { return partCtrl_; }

protected:
    virtual ~ISCtrlPartHandler() = default;

    SDlgBaseWnd* const hostWnd_;
    SCtrlPart* const partCtrl_;
};

// A part ("part"): its "src" attribute loads its layout ("TYPE:name", or a LAYOUT name).
class SCtrlPart : public SCaptionEx {
    SOUI_CLASS_NAME(SCtrlPart, SCaptionEx, L"part")
public:
    HRESULT SetAttribute(const SOUI::SStringW& name, const SOUI::SStringW& value, BOOL bLoading = FALSE) override;
    BOOL ProcessSwndMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& lResult) override;

    const SOUI::SStringW& GetSrc() const { return src_; }
    ISCtrlPartHandler* GetHandler() const { return handler_; }
    void SetHandler(ISCtrlPartHandler* handler) { handler_ = handler; }

private:
    void LoadLayout(const SOUI::SStringW& value);

    SOUI::SStringW src_;
    ISCtrlPartHandler* handler_ = nullptr;  // not owned
};

namespace pressa::ui {

// Attaches a handler to its part: the part joins the host's part windows, gets its layout
// when `src` is given, gets the handler, and receives WM_INITDIALOG (0, 0).
void AttachPartHandler(SDlgBaseWnd* host, SCtrlPart* part, ISCtrlPartHandler* handler,
                       const SOUI::SStringW& src = SOUI::SStringW());

}  // namespace pressa::ui
