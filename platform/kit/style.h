#pragma once
// Styles: how an element draws its text and background (fonts and colours per state,
// alignment, margins, padding, round corners), and the pools of named style classes.
#include <map>
#include <memory>
#include <vector>

#include <pugixml.hpp>

#include "platform/kit/layout_size.h"
#include "platform/kit/obj_ref.h"
#include "platform/kit/render.h"

namespace SOUI {

// Element state bits.
enum : DWORD {
    WndState_Normal = 0x00,
    WndState_Hover = 0x01,
    WndState_PushDown = 0x02,
    WndState_Check = 0x04,
    WndState_Invisible = 0x08,
    WndState_Disable = 0x10,
};
// Index of the state among normal (0), hover (1), pushed (2), disabled (3).
int StateIndex4(DWORD state);

class SwndStyle {
public:
    SwndStyle();
    // S_OK when the attribute is a style attribute, E_FAIL otherwise; *relayout tells whether
    // the change can move or resize something.
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, bool* relayout = nullptr);

    UINT GetTextAlign() const;
    CRect GetMargin(int scale) const;
    CRect GetPadding(int scale) const;
    COLORREF GetTextColor(int stateIndex) const;
    COLORREF GetBkColor(int stateIndex) const;
    const FontDesc& GetFont(int stateIndex) const;
    CPoint GetRound(int scale) const;

    FontDesc font[4];
    bool fontSet[4] = {false, false, false, false};
    COLORREF crText[4];
    COLORREF crBg[4];
    COLORREF crBorder = CR_INVALID;
    SLayoutSize margin[4];
    SLayoutSize padding[4];
    SLayoutSize round[2];
    UINT align = DT_LEFT;
    UINT valign = DT_VCENTER;
    bool dotted = false;
    bool multiLines = false;
    bool wordbreak = false;
    BYTE alpha = 0xFF;
    SStringW cursor;
};

// Named style classes (an element's "class" attribute names one). Each class is an element
// whose attributes are applied to the element before its own.
class SStylePool : public TObjRefImpl<IObjRef> {
public:
    SStylePool();
    // Adds every child element of `node` as a class (its "name" attribute, or its tag name).
    bool Init(pugi::xml_node node);
    // From a "themeStyle" node: the classes of the first "style" child whose "theme" equals
    // `theme` exactly. Answers whether a block matched.
    bool InitTheme(pugi::xml_node themeStyle, const SStringW& theme);
    pugi::xml_node GetStyle(const SStringW& name) const;
    bool IsEmpty() const { return styles_.empty(); }
    int GetCount() const { return static_cast<int>(styles_.size()); }
    void RemoveAll();

private:
    pugi::xml_document doc_;
    std::map<SStringW, pugi::xml_node> styles_;
};

// The stack of style pools: windows push their own pools over the global one, and the
// newest pool wins.
class SStylePoolMgr {
public:
    static SStylePoolMgr& getSingleton();
    void PushStylePool(SStylePool* pool);
    // Removes that pool wherever it is in the stack; answers whether it was there.
    bool PopStylePool(SStylePool* pool);
    SStylePool* GetGlobalPool() { return global_; }
    pugi::xml_node GetStyle(const SStringW& name) const;
    int GetCount() const { return static_cast<int>(stack_.size()); }
    void Reset();

private:
    SStylePoolMgr();
    SAutoRefPtr<SStylePool> global_;
    std::vector<SAutoRefPtr<SStylePool>> stack_;
};

}  // namespace SOUI
