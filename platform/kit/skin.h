#pragma once
// Skins: named drawing recipes that elements use for backgrounds, buttons, check marks and
// scroll bars. A skin draws one of its states (normal, hover, pushed, disabled, ...) into a
// rectangle.
#include <map>
#include <vector>

#include <pugixml.hpp>

#include "platform/kit/layout_size.h"
#include "platform/kit/obj_ref.h"
#include "platform/kit/render.h"

namespace SOUI {

class ISkinObj : public TObjRefImpl<IObjRef> {
public:
    static const wchar_t* GetClassName() { return L"skinobj"; }
    virtual const wchar_t* GetObjectClass() const { return GetClassName(); }
    virtual bool IsClass(const wchar_t* name) const { return std::wcscmp(name, GetClassName()) == 0; }

    // Draws state `dwState` (an index, not state bits) into rc.
    virtual void Draw(IRenderTarget* rt, const CRect& rc, DWORD dwState, BYTE byAlpha = 0xFF) = 0;
    // Natural size of one state at 100 %.
    virtual CSize GetSkinSize() const { return CSize(); }
    virtual int GetStates() const { return 1; }
    virtual bool IgnoreState() const { return GetStates() < 2; }

    virtual HRESULT SetAttribute(const SStringW& name, const SStringW& value, bool loading);
    virtual bool InitFromXml(pugi::xml_node node);
    const SStringW& GetName() const { return name_; }
    void SetName(const SStringW& n) { name_ = n; }

protected:
    SStringW name_;
    BYTE alpha_ = 0xFF;
};

#define SOUI_SKIN_CLASS(theclass, baseclass, classname)                       \
public:                                                                       \
    static const wchar_t* GetClassName() { return classname; }                \
    const wchar_t* GetObjectClass() const override { return classname; }      \
    bool IsClass(const wchar_t* name) const override {                        \
        return std::wcscmp(name, classname) == 0 || baseclass::IsClass(name); \
    }

// One image holding `states` equal frames side by side (or stacked when "vertical").
class SSkinImgList : public ISkinObj {
    SOUI_SKIN_CLASS(SSkinImgList, ISkinObj, L"imglst")
public:
    void Draw(IRenderTarget* rt, const CRect& rc, DWORD dwState, BYTE byAlpha = 0xFF) override;
    CSize GetSkinSize() const override;
    int GetStates() const override { return states_; }
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, bool loading) override;

    void SetImage(IBitmap* bmp) { image_ = bmp; }
    IBitmap* GetImage() const { return image_; }
    void SetStates(int n) { states_ = std::max(1, n); }
    CRect GetFrameRect(DWORD state) const;

protected:
    virtual void DrawFrame(IRenderTarget* rt, const CRect& rc, const CRect& src, BYTE alpha);
    SAutoRefPtr<IBitmap> image_;
    int states_ = 1;
    bool vertical_ = false;
    bool tile_ = false;
    FilterLevel filter_ = kLow_FilterLevel;
};

// An image list drawn as nine-patch: corners of `margin` kept, the rest stretched or tiled.
class SSkinImgFrame : public SSkinImgList {
    SOUI_SKIN_CLASS(SSkinImgFrame, SSkinImgList, L"imgframe")
public:
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, bool loading) override;
    void SetMargin(const CRect& m) { margin_ = m; }

protected:
    void DrawFrame(IRenderTarget* rt, const CRect& rc, const CRect& src, BYTE alpha) override;
    CRect margin_;
};

// Filled rectangles per state, with an optional border and round corners.
class SSkinColorRect : public ISkinObj {
    SOUI_SKIN_CLASS(SSkinColorRect, ISkinObj, L"colorrect")
public:
    SSkinColorRect();
    void Draw(IRenderTarget* rt, const CRect& rc, DWORD dwState, BYTE byAlpha = 0xFF) override;
    int GetStates() const override { return 4; }
    bool IgnoreState() const override;
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, bool loading) override;

    COLORREF colors[4];
    COLORREF borderColor = CR_INVALID;
    int borderWidth = 0;
    CPoint corner;
};

// Parts of a scroll bar: arrows, thumb and rail, each with four states.
class SSkinScrollbar : public ISkinObj {
    SOUI_SKIN_CLASS(SSkinScrollbar, ISkinObj, L"scrollbar")
public:
    enum Part { SB_LINEUP_PART = 0, SB_LINEDOWN_PART, SB_THUMB_PART, SB_RAIL_PART, SB_PARTS };
    SSkinScrollbar();
    // For the skin pool: draws the rail.
    void Draw(IRenderTarget* rt, const CRect& rc, DWORD dwState, BYTE byAlpha = 0xFF) override;
    void DrawPart(IRenderTarget* rt, const CRect& rc, Part part, int stateIndex, bool vertical, BYTE alpha = 0xFF);
    int GetStates() const override { return 4; }
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, bool loading) override;
    // Whether the arrows are drawn (an image skin has them; a flat one has none).
    bool HasArrows() const { return image_ && hasArrows_; }
    CSize GetSkinSize() const override;

private:
    SAutoRefPtr<IBitmap> image_;  // columns: up, down, thumb, rail; rows: states
    CRect margin_;
    bool hasArrows_ = true;
    COLORREF thumb_[4];
    COLORREF rail_ = RGBA(0, 0, 0, 0);
};

// Base of animated skins: frames with delays.
class SSkinAni : public ISkinObj {
    SOUI_SKIN_CLASS(SSkinAni, ISkinObj, L"skinani")
public:
    virtual int GetFrameCount() const = 0;
    virtual int GetFrameDelay(int frame) const = 0;  // milliseconds
    int GetStates() const override { return GetFrameCount(); }
    bool IgnoreState() const override { return false; }
    int GetActiveFrame() const { return active_; }
    void SelectActiveFrame(int i) { active_ = GetFrameCount() ? std::clamp(i, 0, GetFrameCount() - 1) : 0; }
    // Steps to the next frame (wrapping) and answers it.
    int ActiveNextFrame() {
        active_ = GetFrameCount() ? (active_ + 1) % GetFrameCount() : 0;
        return active_;
    }

protected:
    int active_ = 0;
};

// An animated GIF; its states are its frames.
class SSkinGif : public SSkinAni {
    SOUI_SKIN_CLASS(SSkinGif, SSkinAni, L"gif")
public:
    void Draw(IRenderTarget* rt, const CRect& rc, DWORD dwState, BYTE byAlpha = 0xFF) override;
    CSize GetSkinSize() const override;
    int GetFrameCount() const override { return static_cast<int>(frames_.size()); }
    int GetFrameDelay(int frame) const override;
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, bool loading) override;
    bool LoadFromMemory(const void* data, size_t size);
    bool LoadFromFile(const std::string& utf8Path);

private:
    struct Frame {
        SAutoRefPtr<IBitmap> bmp;
        int delay;
    };
    std::vector<Frame> frames_;
};

class SSkinPool : public TObjRefImpl<IObjRef> {
public:
    ~SSkinPool() override;
    // Creates one skin per child element (element name = skin class, "name" = skin name).
    // Answers how many were created.
    int LoadSkins(pugi::xml_node node);
    bool AddSkin(ISkinObj* skin);  // takes a reference
    ISkinObj* GetSkin(const SStringW& name) const;
    void RemoveAll();
    int GetCount() const { return static_cast<int>(skins_.size()); }

private:
    std::map<SStringW, ISkinObj*> skins_;
};

// Skin pools, newest first; the bottom one is the global pool.
class SSkinPoolMgr {
public:
    static SSkinPoolMgr& getSingleton();
    SSkinPool* GetGlobalPool() { return global_; }
    void PushSkinPool(SSkinPool* pool);
    bool PopSkinPool(SSkinPool* pool);
    ISkinObj* GetSkin(const SStringW& name) const;
    void Reset();

private:
    SSkinPoolMgr();
    SAutoRefPtr<SSkinPool> global_;
    std::vector<SAutoRefPtr<SSkinPool>> stack_;
};

inline ISkinObj* GETSKIN(const SStringW& name) { return SSkinPoolMgr::getSingleton().GetSkin(name); }

}  // namespace SOUI
