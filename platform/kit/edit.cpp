/*
 * Implements a text-edit element on top of the scrolling panel. A single buffer holds the text,
 * and caret and anchor indices into it mark the selection. Every change (typing, paste, program
 * text, deletes) goes through FilterInsert, InsertText or DeleteRange and then OnTextChanged,
 * which marks the layout stale, rescans URLs, clamps the selection, scrolls the caret into view
 * and fires the change notification. Geometry and painting call SyncLayout, which rebuilds the
 * text layout lazily from the buffer with any IME composition spliced in at the caret. Mouse,
 * keyboard, timer and IME messages become caret moves and edits, and notifications go out as
 * rich-edit codes gated by the event mask.
 */
#include "platform/kit/edit.h"

#include <cwctype>

#include "platform/kit/app.h"
#include "platform/kit/clipboard.h"
#include "platform/kit/menu.h"
#include "platform/kit/winapi.h"

namespace SOUI {
namespace {

// Identifier of the caret blink timer; OnTimer passes any other id on.
constexpr char kBlinkTimer = 1;
// Each tick flips caretOn_, so the caret is shown and hidden for this many milliseconds in turn.
constexpr UINT kBlinkMs = 500;

// UTF-16 units of a text (characters above the BMP take two).
int Utf16Length(const SStringW& s) {
    int n = 0;
    // Each stored unit adds 2 if its value exceeds 0xFFFF and 1 otherwise; InsertText compares
    // this count against maxLen_.
    for (wchar_t c : s) n += static_cast<char32_t>(c) > 0xFFFF ? 2 : 1;
    return n;
}

// The high bit of GetKeyState is set while the key is down, as of the message being processed.
bool Shift() { return (::GetKeyState(VK_SHIFT) & 0x8000) != 0; }
bool Ctrl() { return (::GetKeyState(VK_CONTROL) & 0x8000) != 0; }

// Character classes for word moves: blanks, punctuation, and word characters (letters,
// digits, ideographs).
int CharClass(wchar_t c) {
    if (std::iswspace(c)) return 0;
    // Underscore and every unit at or above 0x2E80 count as word characters even where iswalnum
    // says no, so a run of ideographs moves as one word.
    if (c == L'_' || std::iswalnum(c) || static_cast<char32_t>(c) >= 0x2E80) return 2;
    return 1;
}

// Ids returned by the context menu; the values 1 to 5 match the id attributes in ShowContextMenu's
// XML, so both must stay in step.
enum MenuCmd : UINT { kCmdCut = 1, kCmdCopy, kCmdPaste, kCmdDelete, kCmdSelectAll };

}  // namespace

SRichEdit::SRichEdit() {
    focusable_ = true;
    style_.cursor = L"ibeam";
    style_.align = DT_LEFT;
}

SRichEdit::~SRichEdit() = default;

// Tells dialog key routing what this element consumes. Characters and arrows are always claimed.
// Return is claimed only in multi-line mode with wantReturn, and Tab only with wantTab, so
// otherwise those keys reach the parent.
UINT SRichEdit::OnGetDlgCode() const {
    UINT code = SC_WANTCHARS | SC_WANTARROWS;
    if (multiLine_ && wantReturn_) code |= SC_WANTRETURN;
    if (wantTab_) code |= SC_WANTTAB;
    return code;
}

// Over a detected link the cursor is a hand, and over either scroll bar an arrow. Elsewhere it is
// the panel's style cursor, the I-beam set in the constructor.
SStringW SRichEdit::GetCursorAt(CPoint pt) const {
    if (hoverLink_ >= 0) return L"hand";
    if (GetScrollBarRect(true).PtInRect(pt) || GetScrollBarRect(false).PtInRect(pt)) return L"arrow";
    return SPanel::GetCursorAt(pt);
}

// Names are matched case-insensitively. The text attribute returns early, so it is never stored in
// attrs_. Other handled attributes are stored and mark the layout stale, and unknown ones go to
// the panel.
HRESULT SRichEdit::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    SStringW name = nameIn.Lowered();
    bool relayout = false;
    if (name == L"text") {
        // The text of an edit is the user's data, not a translatable caption.
        SApplication* app = SApplication::getSingletonPtr();
        // The value passes through the application's string resolution when an application exists,
        // and the two characters backslash-n become a real line break.
        SStringW v = app ? app->ResolveString(value) : value;
        v.Replace(L"\\n", L"\n");
        // While loading, the buffer is set directly without OnTextChanged, so no notification,
        // scroll or relayout happens. Later changes go through SetWindowText and do notify.
        if (bLoading) {
            buf_ = FilterInsert(v, false, true);
            textRaw_ = text_ = buf_;
            caret_ = anchor_ = 0;
            layoutStale_ = true;
            DetectLinks();
        } else {
            SetWindowText(v);
        }
        return S_OK;
    }
    if (name == L"multilines" || name == L"multiline") {
        multiLine_ = ParseBool(value);
        style_.SetAttribute(name, value);
        relayout = true;
    } else if (name == L"readonly") {
        readOnly_ = ParseBool(value);
    } else if (name == L"number") {
        number_ = ParseBool(value);
    } else if (name == L"maxbuf" || name == L"maxlength") {
        // The value is parsed as decimal, and negatives become 0. A value of 0 means no limit,
        // since InsertText checks only when maxLen_ > 0.
        maxLen_ = std::max(0, static_cast<int>(std::wcstol(value.c_str(), nullptr, 10)));
    } else if (name == L"wantreturn") {
        wantReturn_ = ParseBool(value);
    } else if (name == L"wanttab") {
        wantTab_ = ParseBool(value);
    } else if (name == L"autourldetect") {
        SetAutoURLDetect(ParseBool(value));
    } else if (name == L"cuetext") {
        SApplication* app = SApplication::getSingletonPtr();
        SetCueText(app ? app->ResolveString(value) : value);
    } else if (name == L"cuecolor") {
        COLORREF c = ParseColor(value);
        // An unparsable cue colour is refused and the old one kept. The colour attributes below
        // store whatever ParseColor returns.
        if (c == CR_INVALID) return E_INVALIDARG;
        crCue_ = c;
    } else if (name == L"colorselbkgnd") {
        crSelBk_ = ParseColor(value);
    } else if (name == L"colorseltext") {
        crSelText_ = ParseColor(value);
    } else if (name == L"colorlink") {
        crLink_ = ParseColor(value);
        layoutStale_ = true;
    } else if (name == L"caretcolor") {
        // CR_INVALID here makes OnPaint draw the caret in the current text colour.
        crCaret_ = ParseColor(value);
    } else {
        // Unhandled names go to the panel with their original casing. On success the layout is
        // marked stale, so the next SyncLayout rebuilds it.
        HRESULT hr = SPanel::SetAttribute(nameIn, value, bLoading);
        if (SUCCEEDED(hr)) layoutStale_ = true;
        return hr;
    }
    attrs_[name] = value;
    layoutStale_ = true;
    if (!bLoading) {
        // Only a multiline change asks the parent for a new layout. During loading neither
        // relayout nor repaint is requested.
        if (relayout) RequestRelayout();
        Invalidate();
    }
    return S_OK;
}

int SRichEdit::OnCreate(void* p) {
    // The cue text follows the window's translation context once the element is in a tree.
    SetCueText(cueRaw_);
    return SPanel::OnCreate(p);
}

void SRichEdit::OnDestroy() {
    // The blink timer is stopped before the panel tears down.
    KillTimer(kBlinkTimer);
    SPanel::OnDestroy();
}

// ---- text and selection -------------------------------------------------------------------

void SRichEdit::SetWindowText(const SStringW& text) {
    // Replaces the whole text and resets the caret, selection, horizontal scroll and any IME
    // composition. The common change path then fires EN_CHANGE when the mask allows it.
    buf_ = FilterInsert(text, false, true);
    textRaw_ = text_ = buf_;
    caret_ = anchor_ = 0;
    scrollX_ = 0;
    preedit_.clear();
    OnTextChanged();
}

// A start below 0 becomes 0, and an end below 0 or past the text selects to the end, so SetSel(0,
// -1) selects all. Example: with 5 units, SetSel(2, 9) gives anchor 2 and caret 5. The caret takes
// end, so a start greater than end leaves the caret at the left.
void SRichEdit::SetSel(int start, int end, BOOL bNoScroll) {
    int n = static_cast<int>(buf_.size());
    if (start < 0) start = 0;
    if (end < 0 || end > n) end = n;
    start = std::min(start, n);
    anchor_ = start;
    caret_ = end;
    if (!bNoScroll) EnsureCaretVisible();
    UpdateImeCaret();
    RestartBlink();
    Invalidate();
    NotifySelChange();
}

void SRichEdit::GetSel(int& start, int& end) const {
    // The selection comes back ordered, whichever direction it was made in.
    start = std::min(anchor_, caret_);
    end = std::max(anchor_, caret_);
}

SStringW SRichEdit::GetSelText() const {
    int s, e;
    GetSel(s, e);
    return buf_.substr(static_cast<size_t>(s), static_cast<size_t>(e - s));
}

// The flag is ignored, and the text is filtered and limited as pasted rather than typed text.
void SRichEdit::ReplaceSel(const SStringW& text, BOOL) { InsertText(text, false); }

// Removes the selection without touching the clipboard. Nothing happens when the edit is read-only
// or the selection is empty.
void SRichEdit::Clear() {
    int s, e;
    GetSel(s, e);
    if (readOnly_ || s == e) return;
    DeleteRange(s, e);
}

void SRichEdit::Copy() {
    int s, e;
    GetSel(s, e);
    if (s != e) pressa::kit::SetClipboardText(GetSelText());
}

void SRichEdit::Cut() {
    int s, e;
    GetSel(s, e);
    if (readOnly_ || s == e) return;
    // Copy runs before the delete, so the clipboard receives exactly the removed text.
    Copy();
    DeleteRange(s, e);
}

void SRichEdit::Paste() {
    if (readOnly_) return;
    SStringW t;
    if (pressa::kit::GetClipboardText(t)) InsertText(t, false);
}

void SRichEdit::SetAutoURLDetect(BOOL bAuto) {
    autoUrl_ = bAuto;
    // Links are rescanned at once, so turning detection off clears every link range.
    DetectLinks();
    layoutStale_ = true;
    Invalidate();
}

void SRichEdit::SetDefaultTextColor(COLORREF cr) {
    crDefText_ = cr;
    Invalidate();
}

void SRichEdit::SetCueText(const SStringW& text) {
    // The untranslated text is kept so it can be translated again when the language changes or the
    // element joins a tree. The element's own translation context is used before the container's.
    cueRaw_ = text;
    SStringW ctx = trCtx_;
    if (ctx.empty() && container_) ctx = container_->GetTranslatorContext();
    cue_ = TR(cueRaw_, ctx);
    Invalidate();
}

void SRichEdit::SetCueColor(COLORREF cr) {
    crCue_ = cr;
    Invalidate();
}

// Builds the text as it would be inserted. The typed flag marks key input, and byProgram marks
// text set by code, which skips the digit filter. Example: pasting "12\r\n34" gives "12" in a
// single-line edit and "12\n34" in a multi-line one, and pasting "1a2" into a number edit gives
// "12".
SStringW SRichEdit::FilterInsert(const SStringW& text, bool typed, bool byProgram) {
    SStringW t;
    t.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (!multiLine_ && (c == L'\r' || c == L'\n')) {
            // A pasted line break ends a single-line paste; typed ones never get here.
            if (!typed) break;
            continue;
        }
        if (c == L'\r') continue;  // line breaks are kept as '\n' alone
        if (number_ && !byProgram && !(c >= L'0' && c <= L'9')) continue;
        t.push_back(c);
    }
    return t;
}

// Replaces the selection with the filtered text and leaves the caret after it. An empty result
// with no selection does nothing, while an empty result with a selection deletes that selection.
void SRichEdit::InsertText(const SStringW& textIn, bool typed) {
    if (readOnly_) return;
    SStringW text = FilterInsert(textIn, typed);
    int s, e;
    GetSel(s, e);
    if (text.empty() && s == e) return;
    // Example: maxLen_ 10 with a buffer of 8 units, 2 of them selected, gives used 6 and room 4.
    // Of "abcdef" only "abcd" is kept, and EN_MAXTEXT fires.
    if (maxLen_ > 0) {
        // Room left after the selection goes: what does not fit is dropped.
        int used = Utf16Length(buf_) - Utf16Length(buf_.substr(static_cast<size_t>(s), static_cast<size_t>(e - s)));
        int room = maxLen_ - used;
        size_t keep = 0;
        // keep ends at the first unit that would overflow the room, so a room of 0 or less keeps
        // none.
        for (int units = 0; keep < text.size(); ++keep) {
            units += static_cast<char32_t>(text[keep]) > 0xFFFF ? 2 : 1;
            if (units > room) break;
        }
        if (keep < text.size()) {
            text.resize(keep);
            Notify(EN_MAXTEXT);
            // If nothing fits and no selection would be replaced, the buffer stays unchanged. With
            // a selection, the selection is still replaced by the shortened text.
            if (text.empty() && s == e) return;
        }
    }
    buf_.replace(static_cast<size_t>(s), static_cast<size_t>(e - s), text);
    caret_ = anchor_ = s + static_cast<int>(text.size());
    textRaw_ = text_ = buf_;
    OnTextChanged();
}

// Callers pass an ordered range inside the buffer. Read-only mode or an empty range does nothing,
// so no notification fires.
void SRichEdit::DeleteRange(int start, int end) {
    if (readOnly_ || start >= end) return;
    buf_.erase(static_cast<size_t>(start), static_cast<size_t>(end - start));
    caret_ = anchor_ = start;
    textRaw_ = text_ = buf_;
    OnTextChanged();
}

// Order matters here. Links are rescanned from the new buffer, and the layout is marked stale
// before EnsureCaretVisible, so the scroll is measured against the new text.
void SRichEdit::OnTextChanged() {
    layoutStale_ = true;
    DetectLinks();
    caret_ = std::min(caret_, static_cast<int>(buf_.size()));
    anchor_ = std::min(anchor_, static_cast<int>(buf_.size()));
    // Only wrap-content sizes depend on the text, so only then is the parent asked to lay out
    // again.
    if (layoutParam_.width.isWrapContent() || layoutParam_.height.isWrapContent()) RequestRelayout();
    EnsureCaretVisible();
    UpdateImeCaret();
    RestartBlink();
    Invalidate();
    if (eventMask_ & ENM_CHANGE) Notify(EN_CHANGE);
}

// With key events enabled, each key or character message is first offered as EN_MSGFILTER. A
// handler that leaves S_FALSE swallows it before the edit acts.
bool SRichEdit::FilteredAway(UINT msg, WPARAM wp, LPARAM lp) {
    if (!(eventMask_ & ENM_KEYEVENTS)) return false;
    MSGFILTER f;
    f.msg = msg;
    f.wParam = wp;
    f.lParam = lp;
    return Notify(EN_MSGFILTER, &f) == S_FALSE;
}

void SRichEdit::NotifySelChange() {
    if (!(eventMask_ & ENM_SELCHANGE)) return;
    int a, b;
    GetSel(a, b);
    CHARRANGE cr;
    cr.cpMin = a;
    cr.cpMax = b;
    Notify(EN_SELCHANGE, &cr);
}

void SRichEdit::NotifyLink(UINT msg, UINT flags, CPoint pt, int link) {
    // Link notifications carry the link's buffer range. They need ENM_LINK and a valid index, so
    // the -1 that LinkAt returns for no link sends nothing.
    if (!(eventMask_ & ENM_LINK) || link < 0) return;
    ENLINK info;
    info.msg = msg;
    info.wParam = flags;
    info.lParam = MAKELPARAM(pt.x, pt.y);
    info.chrg.cpMin = links_[static_cast<size_t>(link)].first;
    info.chrg.cpMax = links_[static_cast<size_t>(link)].second;
    Notify(EN_LINK, &info);
}

// Wraps a rich-edit code and payload in an event and returns whatever hr a handler left on it;
// this is how filters veto messages.
HRESULT SRichEdit::Notify(DWORD code, void* pv) {
    EventRENotify evt(this);
    evt.iNotify = code;
    evt.pv = pv;
    FireEvent(evt);
    return evt.hr;
}

void SRichEdit::MoveCaret(int index, bool extend) {
    // The index is clamped to the buffer, so callers may pass caret_ - 1 at 0 or caret_ + 1 at the
    // end. Without extend the anchor follows and the selection collapses; with extend the anchor
    // stays as the fixed end.
    caret_ = std::clamp(index, 0, static_cast<int>(buf_.size()));
    if (!extend) anchor_ = caret_;
    EnsureCaretVisible();
    UpdateImeCaret();
    RestartBlink();
    Invalidate();
    NotifySelChange();
}

// Steps left over blanks, then over the run of the class just before that point. Example: in "foo
// bar", index 5 gives 4, and index 4 skips the blank and gives 0.
int SRichEdit::WordStart(int index) const {
    int i = std::clamp(index, 0, static_cast<int>(buf_.size()));
    while (i > 0 && CharClass(buf_[static_cast<size_t>(i - 1)]) == 0) --i;
    if (i == 0) return 0;
    int cls = CharClass(buf_[static_cast<size_t>(i - 1)]);
    while (i > 0 && CharClass(buf_[static_cast<size_t>(i - 1)]) == cls) --i;
    return i;
}

// Steps right over the run of the class at the index, then over the blanks after it, so a word
// move lands on the next word's start. Example: in "foo bar", index 1 gives 4.
int SRichEdit::WordEnd(int index) const {
    int n = static_cast<int>(buf_.size());
    int i = std::clamp(index, 0, n);
    if (i < n) {
        int cls = CharClass(buf_[static_cast<size_t>(i)]);
        while (i < n && CharClass(buf_[static_cast<size_t>(i)]) == cls) ++i;
    }
    while (i < n && CharClass(buf_[static_cast<size_t>(i)]) == 0) ++i;
    return i;
}

// ---- links ----------------------------------------------------------------------------------

void SRichEdit::DetectLinks() {
    links_.clear();
    if (!autoUrl_) return;
    static const wchar_t* const kPrefixes[] = {L"http://", L"https://", L"www.", L"file://", L"mailto:", L"ftp://"};
    size_t n = buf_.size();
    for (size_t i = 0; i < n;) {
        bool atWordStart = i == 0 || std::iswspace(buf_[i - 1]) || buf_[i - 1] == L'(' || buf_[i - 1] == L'<';
        size_t match = 0;
        if (atWordStart)
            for (const wchar_t* p : kPrefixes) {
                size_t len = std::wcslen(p);
                // i + len < n requires at least one unit after the prefix, so a bare prefix at the
                // very end is not matched.
                if (i + len < n && ::wcsncasecmp(buf_.c_str() + i, p, len) == 0) {
                    match = len;
                    break;
                }
            }
        if (!match) {
            ++i;
            continue;
        }
        size_t end = i + match;
        while (end < n && !std::iswspace(buf_[end]) && !std::wcschr(L"<>\"'()", buf_[end])) ++end;
        // Trailing punctuation ends a sentence, not the link.
        while (end > i + match && std::wcschr(L".,;:!?", buf_[end - 1])) --end;
        // A prefix with nothing left after stripping punctuation is not recorded. Scanning resumes
        // at end, so links never overlap.
        if (end > i + match) links_.emplace_back(static_cast<int>(i), static_cast<int>(end));
        i = end;
    }
}

int SRichEdit::LinkAt(int index) const {
    // Ranges are half-open, so the index just past a link's last unit is not on it; -1 means no
    // link holds the index.
    for (size_t k = 0; k < links_.size(); ++k)
        if (index >= links_[k].first && index < links_[k].second) return static_cast<int>(k);
    return -1;
}

// ---- geometry -------------------------------------------------------------------------------

CRect SRichEdit::TextRect() const {
    // The client area less the scaled padding; all text drawing and hit tests use this rectangle.
    CRect rc = GetClientRect();
    rc.DeflateRect(style_.GetPadding(scale_));
    return rc;
}

// Font, wrap width and alignment are set on every call, but the text is rebuilt only when
// layoutStale_ is set. Single-line edits get no wrap width and lay out left-aligned, because
// TextOrigin applies their alignment instead.
void SRichEdit::SyncLayout() {
    CRect rc = TextRect();
    layout_.SetFont(style_.GetFont(StateIndex()), scale_);
    layout_.SetWrapWidth(multiLine_ ? rc.Width() : 0);
    layout_.SetAlignment(multiLine_ ? style_.align : DT_LEFT);
    if (layoutStale_) {
        layoutStale_ = false;
        SStringW shown = buf_;
        // The IME composition is shown at the caret and underlined, but it is never put into buf_.
        if (!preedit_.empty()) shown.insert(static_cast<size_t>(caret_), preedit_);
        layout_.SetText(shown, multiLine_);
        if (!preedit_.empty()) layout_.SetUnderline(caret_, caret_ + static_cast<int>(preedit_.size()));
        else layout_.SetUnderline(-1, -1);
        std::vector<std::pair<int, int>> shownLinks;
        for (auto [a, b] : links_) {
            // Links at or after the caret shift right by the composition's length, so their colour
            // stays on the same characters. Example: a link from 10 to 20, caret 5 and a 3-unit
            // composition give 13 to 23.
            if (!preedit_.empty() && a >= caret_)
                a += static_cast<int>(preedit_.size()), b += static_cast<int>(preedit_.size());
            shownLinks.emplace_back(a, b);
        }
        layout_.SetLinkRanges(shownLinks, crLink_);
    }
}

// Returns where layout point (0,0) lands in the element. Multi-line text starts at the top,
// shifted up by the vertical scroll position. Single-line text is shifted left by scrollX_; when
// it is narrower than the box, alignment places it instead. Single-line text is then centred
// vertically.
CPoint SRichEdit::TextOrigin() {
    SyncLayout();
    CRect rc = TextRect();
    CSize sz = layout_.GetSize();
    if (multiLine_) return CPoint(rc.left, rc.top - vPos_);
    int x = rc.left - scrollX_;
    if (sz.cx < rc.Width()) {
        // Example: box left 10, width 100, text 40 wide and centred gives x = 10 + 30 = 40.
        if (style_.align & DT_CENTER) x = rc.left + (rc.Width() - sz.cx) / 2;
        else if (style_.align & DT_RIGHT) x = rc.right - sz.cx - 1;
    }
    // Empty text has height 0, so the line height is used for the vertical centring.
    int h = sz.cy > 0 ? sz.cy : layout_.GetLineHeight();
    return CPoint(x, rc.top + (rc.Height() - h) / 2);
}

CRect SRichEdit::GetCaretRect() {
    CPoint o = TextOrigin();
    // Adding preeditCursor_ puts the caret inside the composition, which is laid out from caret_
    // onward.
    CRect r = layout_.IndexToRect(caret_ + preeditCursor_);
    r.OffsetRect(o.x, o.y);
    return r;
}

int SRichEdit::CharFromPos(CPoint pt) {
    CPoint o = TextOrigin();
    int idx = layout_.PointToIndex(CPoint(pt.x - o.x, pt.y - o.y));
    // The result is clamped to buf_, so while a composition shows, points beyond the real text map
    // at most to its end.
    return std::clamp(idx, 0, static_cast<int>(buf_.size()));
}

int SRichEdit::GetLineCount() {
    SyncLayout();
    return layout_.GetLineCount();
}

// In multi-line mode this sets the vertical scroll range to the text height and scrolls just
// enough to show the caret. In single-line mode it adjusts only scrollX_.
void SRichEdit::EnsureCaretVisible() {
    CRect rc = TextRect();
    // An empty text rectangle, as before the first size, has nothing to scroll.
    if (rc.IsRectEmpty()) return;
    if (multiLine_) {
        SyncLayout();
        CSize sz = layout_.GetSize();
        SetScrollRange(true, sz.cy, rc.Height());
        CRect c = layout_.IndexToRect(caret_);
        if (c.top < vPos_) SetScrollPos(true, c.top, false);
        else if (c.bottom > vPos_ + rc.Height()) SetScrollPos(true, c.bottom - rc.Height(), false);
        return;
    }
    SyncLayout();
    CSize sz = layout_.GetSize();
    CRect c = layout_.IndexToRect(caret_);
    int w = rc.Width();
    if (sz.cx < w) {
        scrollX_ = 0;
        return;
    }
    // Keep a third of the width in view ahead of the caret when it leaves the box.
    if (c.left < scrollX_) scrollX_ = std::max(0, c.left - w / 3);
    else if (c.left >= scrollX_ + w) scrollX_ = std::min(sz.cx - w + 1, c.left - w + w / 3);
    // The clamp keeps scrollX_ from scrolling past the text's right end or before its start.
    scrollX_ = std::clamp(scrollX_, 0, std::max(0, sz.cx - w + 1));
}

void SRichEdit::UpdateImeCaret() {
    // The IME window gets the caret rectangle only while this element has focus.
    if (container_ && IsFocused()) container_->OnUpdateImeCaret(GetCaretRect());
}

void SRichEdit::RestartBlink() {
    // Shows the caret at once and restarts the timer, so it stays visible for a full period after
    // each move or edit. Without focus it does nothing.
    if (!IsFocused()) return;
    caretOn_ = true;
    SetTimer(kBlinkTimer, kBlinkMs);
}

COLORREF SRichEdit::CurrentTextColor() const {
    // The colour from SetDefaultTextColor comes first, then the style's colour for the current
    // state, then the style's normal-state colour.
    if (crDefText_ != CR_INVALID) return crDefText_;
    COLORREF c = style_.GetTextColor(StateIndex());
    return c != CR_INVALID ? c : style_.GetTextColor(0);
}

// ---- painting -------------------------------------------------------------------------------

void SRichEdit::OnPaint(IRenderTarget* rt) {
    // Draws the background, then within the clipped text rectangle either the cue text or the
    // laid-out text with its selection, then the caret while focused and in its on phase.
    PaintBackground(rt, GetClientRect());
    CRect rc = TextRect();
    if (rc.IsRectEmpty()) return;
    rt->PushClipRect(rc);
    // TextOrigin also runs SyncLayout, so layout_ is current before the Draw below.
    CPoint o = TextOrigin();
    bool focused = IsFocused();
    if (buf_.empty() && preedit_.empty() && !cue_.empty()) {
        COLORREF cue = crCue_;
        rt->SetTextColor(cue);
        UINT fmt = (multiLine_ ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER) | (style_.align & (DT_CENTER | DT_RIGHT));
        CRect cueRc = rc;
        if (multiLine_) cueRc.top = o.y;
        rt->DrawText(cue_, cueRc, fmt | DT_NOPREFIX);
    } else {
        int s, e;
        GetSel(s, e);
        // The selection is drawn only while focused and with no composition open.
        if (!focused || !preedit_.empty()) s = e = 0;
        layout_.Draw(rt, o, CurrentTextColor(), s, e, crSelBk_, crSelText_);
    }
    if (focused && caretOn_) {
        CRect c = layout_.IndexToRect(caret_ + preeditCursor_);
        c.OffsetRect(o.x, o.y);
        // With nothing laid out, the caret's height comes from the line height. Its place is the
        // middle or the right edge to match centre or right alignment, not the layout's position.
        if (buf_.empty() && preedit_.empty()) {
            int h = layout_.GetLineHeight();
            c.top = multiLine_ ? o.y : rc.top + (rc.Height() - h) / 2;
            c.bottom = c.top + h;
            if (style_.align & DT_CENTER) c.MoveToXY(rc.left + rc.Width() / 2, c.top);
            else if (style_.align & DT_RIGHT) c.MoveToXY(rc.right - 2, c.top);
        }
        // A caret colour of CR_INVALID falls back to the text colour.
        rt->FillSolidRect(c, crCaret_ != CR_INVALID ? crCaret_ : CurrentTextColor());
    }
    rt->PopClip();
}

void SRichEdit::OnSize(UINT nType, CSize size) {
    // A new size changes the wrap and visible width, so the layout is rebuilt and the caret kept
    // in view.
    SPanel::OnSize(nType, size);
    layoutStale_ = true;
    EnsureCaretVisible();
}

void SRichEdit::OnScroll(bool vertical, int oldPos, int newPos) {
    SPanel::OnScroll(vertical, oldPos, newPos);
    // Scrolling moves the caret on screen, so the IME window is moved with it.
    UpdateImeCaret();
}

void SRichEdit::OnScaleChanged(int scale) {
    SPanel::OnScaleChanged(scale);
    // The scale feeds the font set in SyncLayout, so the text is laid out again.
    layoutStale_ = true;
}

void SRichEdit::OnLanguageChanged() {
    SPanel::OnLanguageChanged();
    // The cue is translated again from the kept source text.
    SetCueText(cueRaw_);
}

// ---- mouse ----------------------------------------------------------------------------------

void SRichEdit::OnLButtonDown(UINT nFlags, CPoint pt) {
    // Clicks on a scroll bar go to the panel and leave the caret alone.
    if (GetScrollBarRect(true).PtInRect(pt) || GetScrollBarRect(false).PtInRect(pt)) {
        SPanel::OnLButtonDown(nFlags, pt);
        return;
    }
    SetFocus();
    // Capture keeps the drag selection going outside the element until OnLButtonUp releases it.
    SetCapture();
    int idx = CharFromPos(pt);
    // The link press is reported before the caret moves. A Shift-click extends the selection from
    // the current anchor.
    NotifyLink(WM_LBUTTONDOWN, nFlags, pt, LinkAt(idx));
    selecting_ = true;
    MoveCaret(idx, (nFlags & MK_SHIFT) != 0);
}

void SRichEdit::OnMouseMove(UINT nFlags, CPoint pt) {
    // While dragging_ is set, the panel handles the move.
    if (dragging_) {
        SPanel::OnMouseMove(nFlags, pt);
        return;
    }
    int idx = CharFromPos(pt);
    // During a drag selection the caret follows the pointer with the anchor fixed.
    if (selecting_) {
        MoveCaret(idx, true);
        return;
    }
    // Links are only hovered inside the text rectangle, not over padding or scroll bars.
    int link = TextRect().PtInRect(pt) ? LinkAt(idx) : -1;
    // A point past the end of the text is on no link.
    if (link >= 0 && layout_.IndexToRect(idx).left + TextOrigin().x < pt.x - 2 &&
        idx == links_[static_cast<size_t>(link)].second)
        link = -1;
    // A cursor refresh is requested only when the hovered link changes; GetCursorAt reads
    // hoverLink_.
    if (link != hoverLink_) {
        hoverLink_ = link;
        if (container_) container_->OnUpdateCursor();
    }
    NotifyLink(WM_MOUSEMOVE, nFlags, pt, link);
}

void SRichEdit::OnLButtonUp(UINT nFlags, CPoint pt) {
    if (dragging_) {
        SPanel::OnLButtonUp(nFlags, pt);
        return;
    }
    ReleaseCapture();
    selecting_ = false;
    int idx = CharFromPos(pt);
    // A release on a link that selected nothing is a click on it.
    if (anchor_ == caret_) NotifyLink(WM_LBUTTONUP, nFlags, pt, LinkAt(idx));
}

// Selects the word under the pointer. WordStart gets idx + 1, so a click on a word's first unit
// still finds that word, and WordEnd's trailing blanks are trimmed below. Example: in "foo bar", a
// click at 4 selects 4 to 7, and a click at 1 selects 0 to 3.
void SRichEdit::OnLButtonDblClk(UINT, CPoint pt) {
    SetFocus();
    int idx = CharFromPos(pt);
    int s = WordStart(std::min(idx + 1, static_cast<int>(buf_.size())));
    int e = idx < static_cast<int>(buf_.size()) ? WordEnd(idx) : idx;
    // The blanks after a word stay out of the selection.
    while (e > s && std::iswspace(buf_[static_cast<size_t>(e - 1)])) --e;
    SetSel(s, e);
}

void SRichEdit::OnRButtonDown(UINT, CPoint pt) {
    SetFocus();
    int idx = CharFromPos(pt);
    int s, e;
    GetSel(s, e);
    // A right click outside the selection moves the caret there. Inside it, the selection is kept
    // so the menu acts on it.
    if (idx < s || idx > e) MoveCaret(idx, false);
    if (FireCtxMenu(pt)) return;  // a handler cancelled the menu
    ShowContextMenu(pt);
}

// Builds the menu from inline XML whose item ids are the MenuCmd values. Items are enabled from
// the selection, read-only state and clipboard. TPM_RETURNCMD makes the chosen id come back as the
// return value rather than as a message.
void SRichEdit::ShowContextMenu(CPoint pt) {
    SMenuEx menu;
    menu.LoadMenuXml(
        L"<menuRoot itemHeight=\"28\" width=\"120\" colorBkgnd=\"#FFFFFF\" colorBorder=\"#D0D0D0\" margin=\"1\">"
        L"<menuItem id=\"1\" trCtx=\"kit\">剪切</menuItem><menuItem id=\"2\" trCtx=\"kit\">复制</menuItem>"
        L"<menuItem id=\"3\" trCtx=\"kit\">粘贴</menuItem><menuItem id=\"4\" trCtx=\"kit\">删除</menuItem>"
        L"<sep/><menuItem id=\"5\" trCtx=\"kit\">全选</menuItem></menuRoot>");
    int s, e;
    GetSel(s, e);
    bool sel = s != e;
    menu.EnableMenuItem(kCmdCut, sel && !readOnly_);
    menu.EnableMenuItem(kCmdCopy, sel);
    menu.EnableMenuItem(kCmdPaste, !readOnly_ && pressa::kit::HasClipboardText());
    menu.EnableMenuItem(kCmdDelete, sel && !readOnly_);
    menu.EnableMenuItem(kCmdSelectAll, !buf_.empty());
    POINT sp = pt;
    ::ClientToScreen(GetHostHwnd(), &sp);
    // The extra reference is held across the popup and the command it returns, and released once
    // the command is applied.
    AddRef();
    UINT cmd = menu.TrackPopupMenu(TPM_RETURNCMD, sp.x, sp.y, GetHostHwnd(), scale_);
    switch (cmd) {
        case kCmdCut:
            Cut();
            break;
        case kCmdCopy:
            Copy();
            break;
        case kCmdPaste:
            Paste();
            break;
        case kCmdDelete:
            Clear();
            break;
        case kCmdSelectAll:
            SelectAll();
            break;
        default:
            break;
    }
    Release();
}

// ---- keyboard -------------------------------------------------------------------------------

void SRichEdit::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    // A filter veto stops the key before any handling.
    if (FilteredAway(WM_KEYDOWN, nChar, MAKELPARAM(nRepCnt, nFlags))) return;
    bool shift = Shift(), ctrl = Ctrl();
    int n = static_cast<int>(buf_.size());
    int s, e;
    GetSel(s, e);
    // Navigation keys work whatever the read-only state, while editing keys check it. Keys left
    // unhandled are passed on with SetMsgHandled(FALSE).
    switch (nChar) {
        case VK_LEFT:
            // With a selection and no Shift, Left collapses the selection to its left end instead
            // of moving.
            if (!shift && s != e) MoveCaret(s, false);
            else MoveCaret(ctrl ? WordStart(caret_) : caret_ - 1, shift);
            return;
        case VK_RIGHT:
            if (!shift && s != e) MoveCaret(e, false);
            else MoveCaret(ctrl ? WordEnd(caret_) : caret_ + 1, shift);
            return;
        case VK_HOME:
            SyncLayout();
            // Home goes to the line start in multi-line mode, and to the text start in single-line
            // mode or with Ctrl.
            MoveCaret(ctrl || !multiLine_ ? 0 : layout_.LineStart(caret_), shift);
            return;
        case VK_END:
            SyncLayout();
            MoveCaret(ctrl || !multiLine_ ? n : layout_.LineEnd(caret_), shift);
            return;
        case VK_UP:
        case VK_DOWN:
        case VK_PRIOR:
        case VK_NEXT: {
            // Single-line edits leave vertical and page keys to the parent.
            if (!multiLine_) {
                SetMsgHandled(FALSE);
                return;
            }
            SyncLayout();
            int lines = 1;
            if (nChar == VK_PRIOR || nChar == VK_NEXT)
                lines = std::max(1, TextRect().Height() / std::max(1, layout_.GetLineHeight()));
            if (nChar == VK_UP || nChar == VK_PRIOR) lines = -lines;
            // The caret's x position is passed to MoveLines as the target column.
            MoveCaret(layout_.MoveLines(caret_, lines, layout_.IndexToRect(caret_).left), shift);
            return;
        }
        case VK_BACK:
            if (readOnly_) return;
            if (s != e) DeleteRange(s, e);
            else if (caret_ > 0) DeleteRange(ctrl ? WordStart(caret_) : caret_ - 1, caret_);
            return;
        case VK_DELETE:
            // Shift+Delete cuts here; Cut checks the read-only state itself.
            if (shift && !ctrl) {
                Cut();
                return;
            }
            if (readOnly_) return;
            if (s != e) DeleteRange(s, e);
            else if (caret_ < n) DeleteRange(caret_, ctrl ? WordEnd(caret_) : caret_ + 1);
            return;
        case VK_INSERT:
            if (ctrl && !shift) Copy();
            else if (shift && !ctrl) Paste();
            else SetMsgHandled(FALSE);
            return;
        case VK_RETURN:
            // Return is consumed only under the same conditions that make OnGetDlgCode claim it;
            // otherwise it goes to the parent.
            if (multiLine_ && wantReturn_ && !readOnly_) InsertText(L"\n", true);
            else SetMsgHandled(FALSE);
            return;
        case VK_TAB:
            if (wantTab_ && !readOnly_) InsertText(L"\t", true);
            else SetMsgHandled(FALSE);
            return;
        default:
            break;
    }
    // Ctrl shortcuts are checked after the named keys, and only without Shift.
    if (ctrl && !shift) {
        switch (nChar) {
            case 'A':
                SelectAll();
                return;
            case 'C':
                Copy();
                return;
            case 'X':
                Cut();
                return;
            case 'V':
                Paste();
                return;
            default:
                break;
        }
    }
    SetMsgHandled(FALSE);
}

void SRichEdit::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (FilteredAway(WM_CHAR, nChar, MAKELPARAM(nRepCnt, nFlags))) return;
    auto c = static_cast<wchar_t>(nChar);
    // Control characters are keys (handled in OnKeyDown), not text.
    if (c < 0x20 || c == 0x7F || Ctrl()) {
        if (c == L'\t' && wantTab_) return;  // inserted on the key press
        SetMsgHandled(FALSE);
        return;
    }
    if (readOnly_) return;
    if (number_ && !(c >= L'0' && c <= L'9')) {
        // A refused character leaves the field as it is; Windows beeps here.
        return;
    }
    // Each character goes through InsertText as typed, so it replaces the selection and respects
    // maxLen_.
    InsertText(SStringW(1, c), true);
}

void SRichEdit::OnSetFocus(SWND wndOld) {
    // Focus shows the caret and starts the blinking before EN_SETFOCUS is reported.
    SPanel::OnSetFocus(wndOld);
    RestartBlink();
    UpdateImeCaret();
    Notify(EN_SETFOCUS);
}

void SRichEdit::OnKillFocus(SWND wndFocus) {
    // Losing focus stops the blinking, ends any drag selection and drops an unfinished composition
    // without inserting it.
    SPanel::OnKillFocus(wndFocus);
    KillTimer(kBlinkTimer);
    caretOn_ = false;
    selecting_ = false;
    if (!preedit_.empty()) {
        preedit_.clear();
        preeditCursor_ = 0;
        layoutStale_ = true;
    }
    Invalidate();
    Notify(EN_KILLFOCUS);
}

void SRichEdit::OnTimer(char id) {
    // Other timer ids are passed on unhandled.
    if (id != kBlinkTimer) {
        SetMsgHandled(FALSE);
        return;
    }
    caretOn_ = !caretOn_;
    Invalidate();
}

BOOL SRichEdit::ProcessSwndMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& lResult) {
    // UM_IME_PREEDIT carries a pointer to the composition text in wp, where null clears it, and
    // the cursor offset within it in lp. The offset is clamped to the text's length. The
    // composition is kept in preedit_ for display only, and buf_ changes here only when a
    // selection is removed.
    if (msg == UM_IME_PREEDIT) {
        const auto* text = reinterpret_cast<const SStringW*>(wp);
        // Read-only edits take no composition but still report the message as handled.
        if (readOnly_) return TRUE;
        preedit_ = text ? *text : SStringW();
        preeditCursor_ = preedit_.empty() ? 0 : std::clamp(static_cast<int>(lp), 0, static_cast<int>(preedit_.size()));
        if (!preedit_.empty() && anchor_ != caret_) {
            // Composition replaces the selection, as typing would.
            int s, e;
            GetSel(s, e);
            DeleteRange(s, e);
        }
        layoutStale_ = true;
        UpdateImeCaret();
        Invalidate();
        return TRUE;
    }
    return SPanel::ProcessSwndMessage(msg, wp, lp, lResult);
}

}  // namespace SOUI
