#pragma once
// Events raised by elements of a window tree. An element fires an event to its own
// subscribers first; while nobody has handled it and it bubbles, it goes on to the owner
// (normally the parent) and finally to the host window's event handler.
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/kit/types.h"

namespace SOUI {

class SWindow;

enum : int {
    EVT_SWND_CREATE = 8000,
    EVT_SWND_INITFINISH = 8001,
    EVT_SWND_DESTROY = 8002,
    EVT_SWND_SIZE = 8003,
    EVT_SWND_STATECHANGED = 8004,
    EVT_SWND_VISIBLECHANGED = 8005,
    EVT_MOUSE_HOVER = 9000,
    EVT_MOUSE_LEAVE = 9001,
    EVT_CMD = 10000,
    EVT_CTXMENU = 10001,
    EVT_SETFOCUS = 10002,
    EVT_KILLFOCUS = 10003,
    EVT_SCROLLVIEW_ORIGINCHANGED = 10004,
    EVT_SCROLLVIEW_SIZECHANGED = 10005,
    EVT_SCROLL = 10006,
    EVT_KEYDOWN = 10007,
    EVT_TAB_SELCHANGING = 11000,
    EVT_TAB_SELCHANGED = 11001,
    EVT_LB_SELCHANGING = 12000,
    EVT_LB_SELCHANGED = 12001,
    EVT_SLIDER_POS = 17000,
    EVT_GIF_FRAME = 17100,
    EVT_EXTERNAL_BEGIN = 10000000,
};

class EventArgs {
public:
    explicit EventArgs(SWindow* pSender);
    virtual ~EventArgs() = default;
    virtual int GetID() const = 0;
    virtual const wchar_t* GetName() const = 0;

    SWindow* sender = nullptr;
    int idFrom = 0;
    SStringW nameFrom;
    UINT handled = 0;      // how many subscribers reported it handled
    bool bubbleUp = true;  // false: only the sender's own subscribers see it
};

// Declares an event class with its number and subscription name. Extra members follow the
// macro and end with SEVENT_END.
#define SEVENT_BEGIN(cls, id, name)                                \
    class cls : public ::SOUI::EventArgs {                         \
    public:                                                        \
        enum { EventID = id };                                     \
        explicit cls(::SOUI::SWindow* s) : ::SOUI::EventArgs(s) {} \
        int GetID() const override { return EventID; }             \
        const wchar_t* GetName() const override { return name; }   \
        static const wchar_t* StaticName() { return name; }
#define SEVENT_END() \
    }                \
    ;

SEVENT_BEGIN(EventSwndCreate, EVT_SWND_CREATE, L"on_create")
SEVENT_END()
SEVENT_BEGIN(EventSwndInitFinish, EVT_SWND_INITFINISH, L"on_init_finish")
SEVENT_END()
SEVENT_BEGIN(EventSwndDestroy, EVT_SWND_DESTROY, L"on_destroy")
SEVENT_END()
SEVENT_BEGIN(EventSwndSize, EVT_SWND_SIZE, L"on_size")
CSize szWnd;
SEVENT_END()
SEVENT_BEGIN(EventSwndStateChanged, EVT_SWND_STATECHANGED, L"on_state_changed")
DWORD dwOldState = 0;
DWORD dwNewState = 0;
bool CheckState(DWORD bits) const { return ((dwOldState ^ dwNewState) & bits) != 0; }
SEVENT_END()
SEVENT_BEGIN(EventSwndVisibleChanged, EVT_SWND_VISIBLECHANGED, L"on_visible_changed")
SEVENT_END()
SEVENT_BEGIN(EventSwndMouseHover, EVT_MOUSE_HOVER, L"on_mouse_hover")
SEVENT_END()
SEVENT_BEGIN(EventSwndMouseLeave, EVT_MOUSE_LEAVE, L"on_mouse_leave")
SEVENT_END()
SEVENT_BEGIN(EventCmd, EVT_CMD, L"on_command")
SEVENT_END()
SEVENT_BEGIN(EventCtxMenu, EVT_CTXMENU, L"on_conext_menu")
CPoint pt;
bool bCancel = false;
SEVENT_END()
SEVENT_BEGIN(EventSetFocus, EVT_SETFOCUS, L"on_set_focus")
SEVENT_END()
SEVENT_BEGIN(EventKillFocus, EVT_KILLFOCUS, L"on_kill_focus")
SEVENT_END()
SEVENT_BEGIN(EventScrollViewOriginChanged, EVT_SCROLLVIEW_ORIGINCHANGED, L"on_scrollview_origin_changed")
CPoint ptOldOrigin;
CPoint ptNewOrigin;
SEVENT_END()
SEVENT_BEGIN(EventScrollViewSizeChanged, EVT_SCROLLVIEW_SIZECHANGED, L"on_scrollview_size_changed")
CSize szOldViewSize;
CSize szNewViewSize;
SEVENT_END()
SEVENT_BEGIN(EventScroll, EVT_SCROLL, L"on_scroll")
int nSbCode = 0;
int nPos = 0;
bool bVertical = true;
SEVENT_END()
SEVENT_BEGIN(EventKeyDown, EVT_KEYDOWN, L"on_key_down")
UINT nChar = 0;
UINT nFlags = 0;
bool bCancel = false;
SEVENT_END()
SEVENT_BEGIN(EventTabSelChanging, EVT_TAB_SELCHANGING, L"on_tab_sel_changing")
int uOldSel = -1;
int uNewSel = -1;
bool bCancel = false;
SEVENT_END()
SEVENT_BEGIN(EventTabSelChanged, EVT_TAB_SELCHANGED, L"on_tab_sel_changed")
int uOldSel = -1;
int uNewSel = -1;
SEVENT_END()
SEVENT_BEGIN(EventLBSelChanging, EVT_LB_SELCHANGING, L"on_listbox_sel_changing")
int nNewSel = -1;
int nOldSel = -1;
bool bCancel = false;
SEVENT_END()
SEVENT_BEGIN(EventLBSelChanged, EVT_LB_SELCHANGED, L"on_listbox_sel_changed")
int nNewSel = -1;
int nOldSel = -1;
SEVENT_END()
SEVENT_BEGIN(EventSliderPos, EVT_SLIDER_POS, L"on_slider_pos")
int nPos = 0;
SEVENT_END()
SEVENT_BEGIN(EventGifFrame, EVT_GIF_FRAME, L"on_gif_frame")
int iFrame = 0;
SEVENT_END()

// An event handler answers whether it handled the event.
using EventHandler = std::function<bool(EventArgs*)>;

template <class C>
EventHandler Subscriber(bool (C::*fn)(EventArgs*), C* obj) {
    return [fn, obj](EventArgs* e) { return (obj->*fn)(e); };
}
template <class C>
EventHandler Subscriber(void (C::*fn)(EventArgs*), C* obj) {
    return [fn, obj](EventArgs* e) {
        (obj->*fn)(e);
        return true;
    };
}
template <class C, class E>
EventHandler Subscriber(bool (C::*fn)(E*), C* obj) {
    return [fn, obj](EventArgs* e) { return (obj->*fn)(static_cast<E*>(e)); };
}
inline EventHandler Subscriber(bool (*fn)(EventArgs*)) { return fn; }

// Names of the events every element knows; custom events register theirs with addEvent.
int EventIdFromName(const SStringW& name);
const wchar_t* EventNameFromId(int id);

class SEventSet {
public:
    // Makes an event known under a subscription name (custom events). Answers false when the
    // id is known already.
    bool addEvent(int id, const SStringW& name);
    bool isEventPresent(int id) const;
    // Subscriptions answer an id that unsubscribeEvent takes.
    int subscribeEvent(int id, EventHandler handler);
    int subscribeEvent(const SStringW& name, EventHandler handler);
    template <class E, class C>
    int subscribeEvent(bool (C::*fn)(E*), C* obj) {
        return subscribeEvent(E::EventID, Subscriber(fn, obj));
    }
    bool unsubscribeEvent(int id, int subscription);
    void unsubscribeAll(int id);

    // Calls the subscribers in subscription order; each that answers true counts as handling.
    void FireEvent(EventArgs& args);

    void setMutedState(bool muted) { muted_ = muted; }
    bool isMuted() const { return muted_; }

private:
    struct Sub {
        int token;
        std::shared_ptr<EventHandler> fn;
    };
    std::map<int, std::vector<Sub>> subs_;
    std::map<int, SStringW> names_;
    int nextToken_ = 1;
    bool muted_ = false;
};

}  // namespace SOUI
