#pragma once
// Text entry: the rich edit ("richedit") and the single-line edit ("edit"). Both keep plain
// text; the rich edit adds link detection. They notify their owners with EventRENotify (the
// EN_* codes), take the clipboard, and receive composed text from the input method.
//
// Attributes: "multiLines", "readOnly", "number" (digits only, for typed and pasted text), "maxBuf" (most UTF-16 units,
// 0 unlimited; also "maxLength"), "wantReturn", "wantTab", "autoURLDetect", "cueText",
// "cueColor", "colorSelBkgnd", "colorSelText", "colorLink", "caretColor", "text"; alignment and
// per-state text colours ("colorText", "colorTextHover", "colorTextDisable") come from the
// style.
#include <utility>
#include <vector>

#include "platform/kit/panel.h"

namespace SOUI {

// Notification codes (EventRENotify::iNotify).
constexpr DWORD EN_SETFOCUS = 0x0100;
constexpr DWORD EN_KILLFOCUS = 0x0200;
constexpr DWORD EN_CHANGE = 0x0300;
constexpr DWORD EN_MAXTEXT = 0x0501;
constexpr DWORD EN_MSGFILTER = 0x0700;
constexpr DWORD EN_SELCHANGE = 0x0702;
constexpr DWORD EN_LINK = 0x070B;

// Event mask bits: which notifications besides focus changes are sent.
constexpr DWORD ENM_NONE = 0;
constexpr DWORD ENM_CHANGE = 0x00000001;
constexpr DWORD ENM_KEYEVENTS = 0x00010000;
constexpr DWORD ENM_SELCHANGE = 0x00080000;
constexpr DWORD ENM_LINK = 0x04000000;

struct CHARRANGE {
    LONG cpMin = 0;
    LONG cpMax = 0;
};
// EN_LINK: a mouse message over a link; the range of the link's characters.
struct ENLINK {
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    CHARRANGE chrg;
};
// EN_MSGFILTER: a key message before the edit acts on it.
struct MSGFILTER {
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

enum : int { EVT_RE_NOTIFY = 12400 };
// pv points at the ENLINK, MSGFILTER or CHARRANGE (selection) of the notification. A
// handler that sets hr to S_FALSE for EN_MSGFILTER keeps the key from the edit.
SEVENT_BEGIN(EventRENotify, EVT_RE_NOTIFY, L"on_richedit_notify")
DWORD iNotify = 0;
void* pv = nullptr;
HRESULT hr = S_OK;
SEVENT_END()

class SRichEdit : public SPanel {
    SOUI_CLASS_NAME(SRichEdit, SPanel, L"richedit")
public:
    SRichEdit();
    ~SRichEdit() override;
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    UINT OnGetDlgCode() const override;
    SStringW GetCursorAt(CPoint pt) const override;

    // The whole text; EN_CHANGE follows (mute the event set to set it quietly).
    void SetWindowText(const SStringW& text) override;
    int GetWindowTextLength() const { return static_cast<int>(buf_.size()); }

    // Selection in characters; end -1 (or beyond the text) is the end of the text. The
    // caret stands at end.
    void SetSel(int start, int end, BOOL bNoScroll = FALSE);
    void GetSel(int& start, int& end) const;
    SStringW GetSelText() const;
    void SelectAll() { SetSel(0, -1); }
    // Replaces the selection as if typed (number-only and length limits apply).
    void ReplaceSel(const SStringW& text, BOOL bCanUndo = TRUE);
    void Clear();
    void Copy();
    void Cut();
    void Paste();
    int GetCaretIndex() const { return caret_; }

    void SetReadOnly(BOOL bReadOnly) { readOnly_ = bReadOnly; }
    BOOL GetReadOnly() const { return readOnly_; }
    void SetNumberOnly(BOOL bNumber) { number_ = bNumber; }
    BOOL IsNumberOnly() const { return number_; }
    // Most UTF-16 units; 0 is no limit. Existing text is not cut.
    void SetLimitText(int n) { maxLen_ = std::max(0, n); }
    int GetLimitText() const { return maxLen_; }
    BOOL IsMultiLine() const { return multiLine_; }
    DWORD GetEventMask() const { return eventMask_; }
    DWORD SetEventMask(DWORD mask) { return std::exchange(eventMask_, mask); }
    void SetAutoURLDetect(BOOL bAuto);
    // Text colour for every state; CR_INVALID (the default) uses the style's colour of the
    // current state.
    void SetDefaultTextColor(COLORREF cr);
    COLORREF GetDefaultTextColor() const { return crDefText_; }
    void SetCueText(const SStringW& text);
    SStringW GetCueText(BOOL bRawText = FALSE) const { return bRawText ? cueRaw_ : cue_; }
    void SetCueColor(COLORREF cr);
    COLORREF GetCueColor() const { return crCue_; }
    // Link ranges found in the text (with autoURLDetect).
    const std::vector<std::pair<int, int>>& GetLinks() const { return links_; }
    int GetLineCount();
    // Rectangle of the caret in host coordinates.
    CRect GetCaretRect();
    // The character index under a point of the host.
    int CharFromPos(CPoint pt);

protected:
    int OnCreate(void*) override;
    void OnDestroy() override;
    void OnPaint(IRenderTarget* rt) override;
    void OnSize(UINT nType, CSize size) override;
    void OnLButtonDown(UINT nFlags, CPoint pt) override;
    void OnLButtonUp(UINT nFlags, CPoint pt) override;
    void OnLButtonDblClk(UINT nFlags, CPoint pt) override;
    void OnRButtonDown(UINT nFlags, CPoint pt) override;
    void OnMouseMove(UINT nFlags, CPoint pt) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnSetFocus(SWND wndOld) override;
    void OnKillFocus(SWND wndFocus) override;
    void OnTimer(char id) override;
    void OnScaleChanged(int scale) override;
    void OnLanguageChanged() override;
    void OnScroll(bool vertical, int oldPos, int newPos) override;
    BOOL ProcessSwndMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& lResult) override;

    // Fires EventRENotify; answers the handler's hr.
    HRESULT Notify(DWORD code, void* pv = nullptr);
    void NotifySelChange();
    // EN_MSGFILTER: true when a handler keeps the key from the edit.
    bool FilteredAway(UINT msg, WPARAM wp, LPARAM lp);
    void NotifyLink(UINT msg, UINT flags, CPoint pt, int link);
    // After every change of the text.
    virtual void OnTextChanged();
    // The built-in menu (cut, copy, paste, delete, select all) after an uncancelled
    // context-menu event.
    virtual void ShowContextMenu(CPoint pt);
    // Filters text about to be inserted (number-only, single line, length limit). Text the
    // program sets (SetWindowText, the "text" attribute) keeps every character but line
    // breaks: digits-only governs what the user types or pastes, as with Win32's ES_NUMBER.
    SStringW FilterInsert(const SStringW& text, bool typed, bool byProgram = false);
    void InsertText(const SStringW& text, bool typed);
    void DeleteRange(int start, int end);
    void MoveCaret(int index, bool extend);
    int WordStart(int index) const;
    int WordEnd(int index) const;
    void SyncLayout();
    CRect TextRect() const;
    CPoint TextOrigin();
    void EnsureCaretVisible();
    void UpdateImeCaret();
    void RestartBlink();
    void DetectLinks();
    int LinkAt(int index) const;
    COLORREF CurrentTextColor() const;

    SStringW buf_;
    int caret_ = 0, anchor_ = 0;
    bool multiLine_ = false;
    BOOL readOnly_ = FALSE;
    BOOL number_ = FALSE;
    bool wantReturn_ = false;
    bool wantTab_ = false;
    bool autoUrl_ = false;
    int maxLen_ = 0;
    DWORD eventMask_ = ENM_CHANGE;
    SStringW cueRaw_, cue_;
    COLORREF crCue_ = RGBA(0xA0, 0xA0, 0xA0, 0xFF);
    COLORREF crSelBk_ = RGBA(0x33, 0x99, 0xFF, 0xFF);
    COLORREF crSelText_ = RGBA(0xFF, 0xFF, 0xFF, 0xFF);
    COLORREF crLink_ = RGBA(0x00, 0x66, 0xCC, 0xFF);
    COLORREF crCaret_ = CR_INVALID;
    COLORREF crDefText_ = CR_INVALID;
    STextLayout layout_;
    bool layoutStale_ = true;
    int scrollX_ = 0;
    bool caretOn_ = false;
    bool selecting_ = false;
    SStringW preedit_;
    int preeditCursor_ = 0;
    std::vector<std::pair<int, int>> links_;
    int hoverLink_ = -1;
};

// The single-line edit ("edit") with a cue text.
class SEdit : public SRichEdit {
    SOUI_CLASS_NAME(SEdit, SRichEdit, L"edit")
};

}  // namespace SOUI
