#pragma once
#include <vector>

#include "platform/kit/tab_page.h"

namespace SOUI {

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

}  // namespace SOUI
