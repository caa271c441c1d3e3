/*
 * Parses per-element style attributes into four-slot arrays indexed by state (normal, hover, push,
 * disable). The getters fall back to the normal slot when a state slot is unset. Style pools keep
 * copies of named XML nodes. The manager searches pushed pools newest first and then the global
 * pool.
 */
#include "platform/kit/style.h"

#include "platform/kit/app.h"
#include "platform/kit/strconv.h"

namespace SOUI {

// The priority is disable, then push, then hover: hover together with push-down gives 2.
int StateIndex4(DWORD state) {
    if (state & WndState_Disable) return 3;
    if (state & WndState_PushDown) return 2;
    if (state & WndState_Hover) return 1;
    return 0;
}

SwndStyle::SwndStyle() {
    for (int i = 0; i < 4; ++i) {
        font[i] = FontDesc::Default();
        crText[i] = CR_INVALID;
        crBg[i] = CR_INVALID;
    }
    // Only the normal text colour has a value. The other slots stay CR_INVALID, so GetTextColor
    // falls back to slot 0, and every background slot falls back to crBg[0].
    crText[0] = RGBA(0, 0, 0, 255);
    for (auto& m : margin) m = SLayoutSize(0.f, SLayoutSize::defUnit());
    for (auto& p : padding) p = SLayoutSize(0.f, SLayoutSize::defUnit());
}

HRESULT SwndStyle::SetAttribute(const SStringW& nameIn, const SStringW& valueIn, bool* relayout) {
    SStringW name = nameIn;
    name.MakeLower();
    // When an application exists, values go through its ResolveString before parsing.
    SStringW value = SApplication::getSingletonPtr() ? SApplication::getSingleton().ResolveString(valueIn) : valueIn;
    bool layoutChange = false;
    if (relayout) *relayout = false;
    // Each suffix's index matches StateIndex4, so "colortexthover" fills crText[1].
    static const wchar_t* const kStates[] = {L"", L"hover", L"push", L"disable"};
    for (int i = 0; i < 4; ++i) {
        SStringW suffix = kStates[i];
        if (name == L"font" + suffix) {
            // A state font is parsed on top of the normal font. Setting the normal font also
            // copies it into each state that has no font of its own; fontSet records which states
            // do.
            font[i] = FontDesc::Parse(value, i == 0 ? FontDesc::Default() : font[0]);
            fontSet[i] = true;
            if (i == 0)
                for (int k = 1; k < 4; ++k)
                    if (!fontSet[k]) font[k] = font[0];
            if (relayout) *relayout = true;
            return S_OK;
        }
        if (name == L"colortext" + suffix) {
            crText[i] = ParseColor(value);
            return S_OK;
        }
        if (name == L"colorbkgnd" + suffix) {
            crBg[i] = ParseColor(value);
            return S_OK;
        }
    }
    if (name == L"colorborder") {
        crBorder = ParseColor(value);
        return S_OK;
    }
    if (name == L"align") {
        SStringW v = value;
        v.MakeLower();
        align = v == L"center" ? DT_CENTER : v == L"right" ? DT_RIGHT : DT_LEFT;
        return S_OK;
    }
    if (name == L"valign") {
        SStringW v = value;
        v.MakeLower();
        valign = (v == L"top") ? DT_TOP : (v == L"bottom") ? DT_BOTTOM : DT_VCENTER;
        return S_OK;
    }
    if (name == L"dotted") {
        dotted = ParseBool(value);
        return S_OK;
    }
    // Layout-affecting attributes leave the chain and set *relayout at the end, while the earlier
    // branches return with it false (fonts excepted).
    if (name == L"multilines" || name == L"multiline") {
        multiLines = ParseBool(value);
        layoutChange = true;
    } else if (name == L"wordbreak") {
        wordbreak = ParseBool(value);
        layoutChange = true;
    } else if (name == L"margin" || name == L"padding") {
        SLayoutSize v[4];
        // On a parse error the old values are kept.
        if (!ParseRectSizes(value, v)) return E_INVALIDARG;
        SLayoutSize* dst = name == L"margin" ? margin : padding;
        for (int i = 0; i < 4; ++i) dst[i] = v[i];
        layoutChange = true;
    } else if (name == L"margin-x" || name == L"padding-x" || name == L"margin-y" || name == L"padding-y") {
        SLayoutSize s;
        if (!s.parse(value)) return E_INVALIDARG;
        SLayoutSize* dst = name.StartsWith(L"margin") ? margin : padding;
        // Slots are ordered left, top, right, bottom. An "-x" name sets slots 0 and 2, and a "-y"
        // name sets slots 1 and 3.
        int a = name.EndsWith(L"x") ? 0 : 1;
        dst[a] = dst[a + 2] = s;
        layoutChange = true;
    } else if (name == L"padding-left" || name == L"padding-top" || name == L"padding-right" ||
               name == L"padding-bottom" || name == L"margin-left" || name == L"margin-top" ||
               name == L"margin-right" || name == L"margin-bottom") {
        SLayoutSize s;
        if (!s.parse(value)) return E_INVALIDARG;
        SLayoutSize* dst = name.StartsWith(L"margin") ? margin : padding;
        int a = name.EndsWith(L"left") ? 0 : name.EndsWith(L"top") ? 1 : name.EndsWith(L"right") ? 2 : 3;
        dst[a] = s;
        layoutChange = true;
    } else if (name == L"round" || name == L"radius") {
        SStringW v = value;
        size_t comma = v.find(L',');
        SLayoutSize x, y;
        // The value is "x" or "x,y"; a single value is used for both radii.
        if (!x.parse(comma == SStringW::npos ? v : v.substr(0, comma))) return E_INVALIDARG;
        y = x;
        if (comma != SStringW::npos && !y.parse(v.substr(comma + 1))) return E_INVALIDARG;
        round[0] = x, round[1] = y;
        return S_OK;
    } else if (name == L"cursor") {
        cursor = value;
        return S_OK;
    } else if (name == L"alpha") {
        // Text that is not a number reads as 0, and the result is clamped, so "300" becomes 255.
        alpha = static_cast<BYTE>(std::clamp(static_cast<int>(std::wcstol(value.c_str(), nullptr, 10)), 0, 255));
        return S_OK;
    } else {
        // An unknown name answers E_FAIL and changes nothing.
        return E_FAIL;
    }
    if (relayout) *relayout = layoutChange;
    return S_OK;
}

UINT SwndStyle::GetTextAlign() const {
    UINT f = align;
    // Wrapping text keeps the chosen vertical alignment; otherwise the text is drawn as a single
    // line.
    if (multiLines || wordbreak) {
        f |= DT_WORDBREAK;
        if (valign != DT_VCENTER) f |= valign;
        else f |= DT_VCENTER;
    } else {
        f |= DT_SINGLELINE | valign;
    }
    if (dotted) f |= DT_END_ELLIPSIS;
    return f;
}

CRect SwndStyle::GetMargin(int scale) const {
    return CRect(margin[0].toPixelSize(scale), margin[1].toPixelSize(scale), margin[2].toPixelSize(scale),
                 margin[3].toPixelSize(scale));
}

CRect SwndStyle::GetPadding(int scale) const {
    return CRect(padding[0].toPixelSize(scale), padding[1].toPixelSize(scale), padding[2].toPixelSize(scale),
                 padding[3].toPixelSize(scale));
}

// i must be 0..3. An unset state colour uses the normal one, which may itself be CR_INVALID.
COLORREF SwndStyle::GetTextColor(int i) const { return crText[i] != CR_INVALID ? crText[i] : crText[0]; }
COLORREF SwndStyle::GetBkColor(int i) const { return crBg[i] != CR_INVALID ? crBg[i] : crBg[0]; }
const FontDesc& SwndStyle::GetFont(int i) const { return fontSet[i] ? font[i] : font[0]; }
CPoint SwndStyle::GetRound(int scale) const { return CPoint(round[0].toPixelSize(scale), round[1].toPixelSize(scale)); }

// ---- style pools --------------------------------------------------------------------------

SStylePool::SStylePool() = default;

// Each element child is stored under its "name" attribute, or under its tag name when that is
// empty. It is copied into doc_, so the stored nodes do not depend on the source document. A
// duplicate name replaces the map entry. Only a null node answers false.
bool SStylePool::Init(pugi::xml_node node) {
    if (!node) return false;
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        SStringW name = S_CA2W(c.attribute("name").as_string());
        if (name.empty()) name = S_CA2W(c.name());
        pugi::xml_node copy = doc_.append_copy(c);
        styles_[name] = copy;
    }
    return true;
}

bool SStylePool::InitTheme(pugi::xml_node themeStyle, const SStringW& theme) {
    // The theme is compared with the "theme" attribute in UTF-8. The first matching <style> is
    // passed to Init, so its children become the styles.
    std::string t = S_CW2A(theme);
    for (pugi::xml_node s = themeStyle.child("style"); s; s = s.next_sibling("style"))
        if (t == s.attribute("theme").as_string()) {
            Init(s);
            return true;
        }
    return false;
}

pugi::xml_node SStylePool::GetStyle(const SStringW& name) const {
    auto it = styles_.find(name);
    return it == styles_.end() ? pugi::xml_node() : it->second;
}

void SStylePool::RemoveAll() {
    // The map is cleared before doc_, whose nodes it points to.
    styles_.clear();
    doc_.reset();
}

SStylePoolMgr::SStylePoolMgr() { global_.Attach(new SStylePool); }

SStylePoolMgr& SStylePoolMgr::getSingleton() {
    static SStylePoolMgr mgr;
    return mgr;
}

void SStylePoolMgr::PushStylePool(SStylePool* pool) {
    // A null pool is ignored, and the same pool may be pushed twice.
    if (pool) stack_.emplace_back(pool);
}

bool SStylePoolMgr::PopStylePool(SStylePool* pool) {
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
        if (it->get() == pool) {
            // Only the newest matching entry is removed; std::next(it).base() is the forward
            // iterator to that same element.
            stack_.erase(std::next(it).base());
            return true;
        }
    return false;
}

pugi::xml_node SStylePoolMgr::GetStyle(const SStringW& name) const {
    // Pushed pools are searched newest first, then the global pool; an empty node means the name
    // was not found.
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
        pugi::xml_node n = (*it)->GetStyle(name);
        if (n) return n;
    }
    return global_->GetStyle(name);
}

void SStylePoolMgr::Reset() {
    // The global pool object stays in place and is only emptied.
    stack_.clear();
    global_->RemoveAll();
}

}  // namespace SOUI
