#pragma once
// SMenuEx: a popup menu whose look comes from a layout-like resource ("SMENUEX:name"):
//
//   <menuRoot class="menu_class" font="size:14" align="center" itemHeight="30" width="120">
//     <menuItem id="14">通用设置</menuItem>
//     <sep/>
//     <menuItem id="6" check="1" enable="0" class="item_class">关于我们</menuItem>
//   </menuRoot>
//
// The root's attributes go to the menu's root element (besides "itemHeight", the height of
// an item, and "width", the least width); an item takes the attributes of any element
// ("class", "font", "colorBkgndHover", "align", ...) and its text is translated. Tracking is
// modal: TrackPopupMenu returns when an item is chosen or the menu is dismissed (a press
// outside it, Escape).
#include <functional>
#include <memory>

#include <pugixml.hpp>

#include "platform/kit/popup.h"

namespace SOUI {

constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_CENTERALIGN = 0x0004;
constexpr UINT TPM_RIGHTALIGN = 0x0008;
constexpr UINT TPM_TOPALIGN = 0x0000;
constexpr UINT TPM_VCENTERALIGN = 0x0010;
constexpr UINT TPM_BOTTOMALIGN = 0x0020;
constexpr UINT TPM_RETURNCMD = 0x0100;

// An item of a menu ("menuItem").
class SMenuExItem : public SWindow {
    SOUI_CLASS_NAME(SMenuExItem, SWindow, L"menuItem")
public:
    SMenuExItem();
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    CSize GetDesiredSize(int nParentWid, int nParentHei) override;

protected:
    void OnPaint(IRenderTarget* rt) override;
    void OnLButtonDown(UINT nFlags, CPoint pt) override {}
    void OnLButtonUp(UINT nFlags, CPoint pt) override;
    SAutoRefPtr<ISkinObj> iconSkin_;
    int iconIndex_ = -1;
};

// A separator line ("menuSep").
class SMenuExSep : public SWindow {
    SOUI_CLASS_NAME(SMenuExSep, SWindow, L"menuSep")
public:
    SMenuExSep();

protected:
    void OnPaint(IRenderTarget* rt) override;
};

class SMenuExPopup;

class SMenuEx {
public:
    SMenuEx();
    ~SMenuEx();
    SMenuEx(const SMenuEx&) = delete;
    SMenuEx& operator=(const SMenuEx&) = delete;

    // "SMENUEX:name" (a name alone is an SMENUEX resource).
    BOOL LoadMenu(const SStringW& resId);
    // A <menuRoot> element (copied).
    BOOL LoadMenu(pugi::xml_node menuRoot);
    BOOL LoadMenuXml(const SStringW& xmlText);

    // Shows the menu at a screen point (the TPM_* alignment says which corner is there) at a
    // scale in percent, and waits until it closes. The chosen item's id goes to hOwner as
    // WM_COMMAND (wParam: id, notification code 0; lParam 0), or, with TPM_RETURNCMD, comes
    // back as the result. Answers the id with TPM_RETURNCMD (0 for none), else whether an
    // item was chosen.
    UINT TrackPopupMenu(UINT flags, int x, int y, HWND hOwner, int nScale = 100);
    // Ends the open menu as if `id` had been chosen (0: dismissed).
    void EndMenu(UINT id = 0);

    // Items of the loaded menu by id; false when there is none.
    BOOL CheckMenuItem(UINT id, BOOL bCheck);
    BOOL EnableMenuItem(UINT id, BOOL bEnable);
    BOOL AppendMenu(UINT id, const SStringW& text, BOOL bEnable = TRUE);
    BOOL AppendSeparator();
    int GetItemCount() const;

    // While the menu is open: its window, and the element of an item.
    SPopupWnd* GetHost() const;
    SWindow* GetMenuItem(UINT id) const;
    bool IsOpen() const;
    // Chooses an item of the open menu as a click on it would; false when it is missing or
    // disabled.
    bool ChooseItem(UINT id);

    // Test support: the next menu that opens calls `hook` once from inside its loop.
    static void SetNextTrackHook(std::function<void(SMenuEx*)> hook);

private:
    friend class SMenuExPopup;
    friend class SMenuExItem;
    pugi::xml_node FindItem(UINT id) const;
    void OnItemChosen(UINT id);
    void OnClosed();

    pugi::xml_document doc_;
    SMenuExPopup* popup_ = nullptr;
    SMessageLoop* loop_ = nullptr;
    UINT chosen_ = 0;
};

}  // namespace SOUI
