#pragma once
// The kit's standard elements: text, link, buttons, images, check boxes, radios, progress,
// slider, tabs, panels with scroll bars, caption and the GIF player.
#include "platform/kit/window.h"

namespace SOUI {

class SApplication;

// A div: a plain container ("div"); with scroll bars it becomes a panel.
class SPanel : public SWindow {
    SOUI_CLASS_NAME(SPanel, SWindow, L"div")
public:
    SPanel();
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    CRect GetClientRect() const override;

    // Scroll bar state; a bar shows only when its range exceeds the page.
    bool SetScrollPos(bool vertical, int pos, bool redraw = true);
    int GetScrollPos(bool vertical) const { return vertical ? vPos_ : hPos_; }
    void SetScrollRange(bool vertical, int maxPos, int page);
    bool HasScrollBar(bool vertical) const;
    CRect GetScrollBarRect(bool vertical) const;
    int GetSbWidth() const;

protected:
    void OnNcPaint(IRenderTarget* rt) override;
    void OnLButtonDown(UINT nFlags, CPoint pt) override;
    void OnLButtonUp(UINT nFlags, CPoint pt) override;
    void OnMouseMove(UINT nFlags, CPoint pt) override;
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;
    virtual void OnScroll(bool vertical, int oldPos, int newPos);
    CRect ThumbRect(bool vertical) const;

    SAutoRefPtr<ISkinObj> sbSkin_;
    SLayoutSize sbWidth_;
    int vMax_ = 0, vPage_ = 0, vPos_ = 0;
    int hMax_ = 0, hPage_ = 0, hPos_ = 0;
    bool dragging_ = false;
    bool dragVertical_ = true;
    int dragStartPos_ = 0;
    CPoint dragStartPt_;
    int wheelStep_ = 40;
};

// A panel whose children live in a view larger than itself ("viewSize" = "w,h"; -1 wraps the
// content, -2 fills the panel).
class SScrollView : public SPanel {
    SOUI_CLASS_NAME(SScrollView, SPanel, L"scrollview")
public:
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    void UpdateChildrenPosition() override;
    CRect GetChildrenLayoutRect() const override;
    CSize GetViewSize() const { return viewSize_; }
    CPoint GetViewOrigin() const { return CPoint(hPos_, vPos_); }
    void SetViewOrigin(CPoint pt);
    SWND SwndFromPoint(CPoint pt, bool bIncludeMsgTransparent = false) override;

protected:
    void OnScroll(bool vertical, int oldPos, int newPos) override;
    CSize GetDesiredSize(int nParentWid, int nParentHei) override;

    SLayoutSize viewW_{SLayoutSize::SIZE_MATCH_PARENT, SLayoutSize::px};
    SLayoutSize viewH_{SLayoutSize::SIZE_MATCH_PARENT, SLayoutSize::px};
    CSize viewSize_;
    bool inLayout_ = false;
};

// Static text ("text").
class SStatic : public SWindow {
    SOUI_CLASS_NAME(SStatic, SWindow, L"text")
};

// A text that reads as a hyperlink ("link"): underlined under the mouse, fires commands.
class SLink : public SWindow {
    SOUI_CLASS_NAME(SLink, SWindow, L"link")
public:
    SLink();
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    const SStringW& GetHref() const { return href_; }

protected:
    void OnPaint(IRenderTarget* rt) override;
    SStringW href_;
};

// A push button ("button"): skin per state, centred text, command on click.
class SButton : public SWindow {
    SOUI_CLASS_NAME(SButton, SWindow, L"button")
public:
    SButton();

protected:
    void OnPaint(IRenderTarget* rt) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    CSize GetDesiredSize(int nParentWid, int nParentHei) override;
};

// An image button ("imgbtn").
class SImageButton : public SButton {
    SOUI_CLASS_NAME(SImageButton, SButton, L"imgbtn")
};

// An image ("img"): its skin (frame "iconIndex") or a bitmap, stretched to the element.
class SImageWnd : public SWindow {
    SOUI_CLASS_NAME(SImageWnd, SWindow, L"img")
public:
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    bool SetSkin(ISkinObj* skin, int iFrame = 0);
    ISkinObj* GetSkin() const { return skin_; }
    void SetImage(IBitmap* bmp, FilterLevel fl = kLow_FilterLevel);
    IBitmap* GetImage() const { return image_; }
    bool SetIcon(int iFrame);
    int GetIconIndex() const { return frame_; }
    CSize GetDesiredSize(int nParentWid, int nParentHei) override;

protected:
    void OnPaint(IRenderTarget* rt) override;
    SAutoRefPtr<ISkinObj> skin_;
    SAutoRefPtr<IBitmap> image_;
    int frame_ = 0;
    bool keepAspect_ = false;
    FilterLevel filter_ = kLow_FilterLevel;
};

// An icon ("icon"): src = "NAME" or "NAME:size".
class SIconWnd : public SImageWnd {
    SOUI_CLASS_NAME(SIconWnd, SImageWnd, L"icon")
public:
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
};

// A check box ("check"): the box skin (eight states: four unchecked, four checked) then the
// text. A click toggles it and fires a command.
class SCheckBox : public SWindow {
    SOUI_CLASS_NAME(SCheckBox, SWindow, L"check")
public:
    SCheckBox();
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    CSize GetDesiredSize(int nParentWid, int nParentHei) override;

protected:
    void OnPaint(IRenderTarget* rt) override;
    void OnLButtonUp(UINT nFlags, CPoint pt) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    virtual void OnClicked();
    CRect GetBoxRect() const;
    CSize BoxSize() const;
    void DrawBox(IRenderTarget* rt, const CRect& rc, bool radio);
    SAutoRefPtr<ISkinObj> focusSkin_;
    SLayoutSize gap_{4.f, SLayoutSize::px};
};

// A radio ("radio"): checking one unchecks the others of its group among its siblings.
class SRadioBox : public SCheckBox {
    SOUI_CLASS_NAME(SRadioBox, SCheckBox, L"radio")
public:
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    void SetCheck(BOOL bCheck) override;
    const SStringW& GetGroup() const { return group_; }
    // The checked radio of this radio's group, or null.
    SRadioBox* GetSelectedRadio() const;

protected:
    void OnPaint(IRenderTarget* rt) override;
    void OnClicked() override;
    SStringW group_;
};

// A progress bar ("progress").
class SProgress : public SWindow {
    SOUI_CLASS_NAME(SProgress, SWindow, L"progress")
public:
    SProgress();
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    BOOL SetValue(int v);
    int GetValue() const { return value_; }
    void SetRange(int nMin, int nMax);
    void GetRange(int* nMin, int* nMax) const {
        if (nMin) *nMin = min_;
        if (nMax) *nMax = max_;
    }
    BOOL IsVertical() const { return vertical_; }

protected:
    void OnPaint(IRenderTarget* rt) override;
    CSize GetDesiredSize(int nParentWid, int nParentHei) override;
    int min_ = 0, max_ = 100, value_ = 0;
    bool vertical_ = false;
    bool showPercent_ = false;
    SAutoRefPtr<ISkinObj> posSkin_;
    COLORREF posColor_;
    COLORREF railColor_;
};

// A slider ("sliderbar"): a progress bar with a thumb that the mouse drags; fires
// EventSliderPos as the value changes.
class SSliderBar : public SProgress {
    SOUI_CLASS_NAME(SSliderBar, SProgress, L"sliderbar")
public:
    SSliderBar();
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    CRect GetThumbRect() const;

protected:
    void OnPaint(IRenderTarget* rt) override;
    void OnLButtonDown(UINT nFlags, CPoint pt) override;
    void OnLButtonUp(UINT nFlags, CPoint pt) override;
    void OnMouseMove(UINT nFlags, CPoint pt) override;
    int ValueFromPoint(CPoint pt) const;
    void SetValueByUser(int v);
    SAutoRefPtr<ISkinObj> thumbSkin_;
    bool dragging_ = false;
};

// A tab page ("page"); its "title" names it in the headers.
class STabPage : public SWindow {
    SOUI_CLASS_NAME(STabPage, SWindow, L"page")
public:
    STabPage();
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    SStringW GetTitle() const;
    void SetTitle(const SStringW& t);

protected:
    SStringW titleRaw_;
};

// A tab control ("tabctrl"): pages shown one at a time, with optional headers ("tabHeight"
// or "tabWidth" above 0; zero means headerless).
class STabCtrl : public SWindow {
    SOUI_CLASS_NAME(STabCtrl, SWindow, L"tabctrl")
public:
    STabCtrl();
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    BOOL InitFromXml(pugi::xml_node node) override;
    // Fires EventTabSelChanging (which may cancel) and EventTabSelChanged.
    BOOL SetCurSel(int nIndex);
    BOOL SetCurSel(const SStringW& pageName);
    int GetCurSel() const { return curSel_; }
    int GetItemCount() const { return static_cast<int>(Pages().size()); }
    STabPage* GetItem(int nIndex) const;
    // Inserts a page from XML (<page title="..">...</page>) at the index (-1: the end).
    int InsertItem(const wchar_t* pageXml, int nIndex = -1);
    BOOL RemoveItem(int nIndex);
    void UpdateChildrenPosition() override;
    CRect GetTitleRect(int i) const;

protected:
    std::vector<STabPage*> Pages() const;
    void OnPaint(IRenderTarget* rt) override;
    void OnLButtonDown(UINT nFlags, CPoint pt) override;
    void OnLButtonUp(UINT nFlags, CPoint pt) override {}
    CRect GetPagesRect() const;
    void ShowOnly(int i);
    int curSel_ = 0;
    int initSel_ = 0;
    SLayoutSize tabHeight_{0.f, SLayoutSize::px};
    SLayoutSize tabWidth_{0.f, SLayoutSize::px};
    bool vertical_ = false;
    SAutoRefPtr<ISkinObj> tabSkin_;
    bool built_ = false;
};

// A caption ("caption"): pressing its own surface moves the host window; a double click
// maximises or restores a resizable host.
class SCaption : public SWindow {
    SOUI_CLASS_NAME(SCaption, SWindow, L"caption")
protected:
    void OnLButtonDown(UINT nFlags, CPoint pt) override;
    void OnLButtonUp(UINT nFlags, CPoint pt) override;
    void OnLButtonDblClk(UINT nFlags, CPoint pt) override;
};

// Plays an animated skin ("gifplayer", skin = a "gif" skin).
class SGifPlayer : public SWindow {
    SOUI_CLASS_NAME(SGifPlayer, SWindow, L"gifplayer")
public:
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    bool PlayGifFile(const std::string& utf8Path);
    void Start();
    void Stop();
    bool IsPlaying() const { return playing_; }
    int GetCurrentFrame() const;
    CSize GetDesiredSize(int nParentWid, int nParentHei) override;

protected:
    void OnPaint(IRenderTarget* rt) override;
    void OnTimer(char id) override;
    void OnShowWindow(BOOL bShow, UINT nStatus) override;
    int OnCreate(void*) override;
    void OnDestroy() override;
    SAutoRefPtr<SSkinAni> ani_;
    bool playing_ = false;
    bool autoStart_ = true;
    int frameIndex_ = 0;
};

}  // namespace SOUI
