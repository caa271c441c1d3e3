/*
 * Maps the built-in event numbers to their subscription names and keeps, for each event id, the
 * handlers subscribed to it. addEvent gives a custom id a name in names_ and an empty list in
 * subs_. Subscriptions answer tokens drawn from a per-set counter, and unsubscribing looks up the
 * entry by that token. FireEvent finds the list by the event's GetID and calls a snapshot of it,
 * adding one to args.handled for each handler that answers true. Name lookups search the built-in
 * table first, then the custom names.
 */
#include "platform/kit/event.h"

#include "platform/kit/window.h"

namespace SOUI {
namespace {

struct KnownEvent {
    int id;
    const wchar_t* name;
};

const KnownEvent kKnown[] = {
    {EVT_SWND_CREATE, EventSwndCreate::StaticName()},
    {EVT_SWND_INITFINISH, EventSwndInitFinish::StaticName()},
    {EVT_SWND_DESTROY, EventSwndDestroy::StaticName()},
    {EVT_SWND_SIZE, EventSwndSize::StaticName()},
    {EVT_SWND_STATECHANGED, EventSwndStateChanged::StaticName()},
    {EVT_SWND_VISIBLECHANGED, EventSwndVisibleChanged::StaticName()},
    {EVT_MOUSE_HOVER, EventSwndMouseHover::StaticName()},
    {EVT_MOUSE_LEAVE, EventSwndMouseLeave::StaticName()},
    {EVT_CMD, EventCmd::StaticName()},
    {EVT_CTXMENU, EventCtxMenu::StaticName()},
    {EVT_SETFOCUS, EventSetFocus::StaticName()},
    {EVT_KILLFOCUS, EventKillFocus::StaticName()},
    {EVT_SCROLLVIEW_ORIGINCHANGED, EventScrollViewOriginChanged::StaticName()},
    {EVT_SCROLLVIEW_SIZECHANGED, EventScrollViewSizeChanged::StaticName()},
    {EVT_SCROLL, EventScroll::StaticName()},
    {EVT_KEYDOWN, EventKeyDown::StaticName()},
    {EVT_TAB_SELCHANGING, EventTabSelChanging::StaticName()},
    {EVT_TAB_SELCHANGED, EventTabSelChanged::StaticName()},
    {EVT_LB_SELCHANGING, EventLBSelChanging::StaticName()},
    {EVT_LB_SELCHANGED, EventLBSelChanged::StaticName()},
    {EVT_SLIDER_POS, EventSliderPos::StaticName()},
    {EVT_GIF_FRAME, EventGifFrame::StaticName()},
};

}  // namespace

// idFrom and nameFrom stay 0 and empty when there is no sender.
EventArgs::EventArgs(SWindow* s) : sender(s) {
    if (s) {
        idFrom = s->GetID();
        nameFrom = s->GetName();
    }
}

// Searches only the built-in table, so names registered with addEvent answer 0 here;
// subscribeEvent by name then searches names_ itself.
int EventIdFromName(const SStringW& name) {
    for (const auto& k : kKnown)
        if (name == k.name) return k.id;
    return 0;
}

const wchar_t* EventNameFromId(int id) {
    for (const auto& k : kKnown)
        if (k.id == id) return k.name;
    return nullptr;
}

// Built-in ids are refused too, because isEventPresent also checks the table.
bool SEventSet::addEvent(int id, const SStringW& name) {
    if (isEventPresent(id)) return false;
    names_[id] = name;
    subs_[id];
    return true;
}

bool SEventSet::isEventPresent(int id) const { return names_.count(id) != 0 || EventNameFromId(id) != nullptr; }

// Tokens start at 1, so 0 can mean an empty handler was refused. An id that was never added still
// gets a list, created by operator[].
int SEventSet::subscribeEvent(int id, EventHandler handler) {
    if (!handler) return 0;
    int token = nextToken_++;
    subs_[id].push_back(Sub{token, std::make_shared<EventHandler>(std::move(handler))});
    return token;
}

int SEventSet::subscribeEvent(const SStringW& name, EventHandler handler) {
    int id = EventIdFromName(name);
    // When several custom ids share a name, the last one in map order (the highest id) wins.
    if (!id)
        for (const auto& [k, v] : names_)
            if (v == name) id = k;
    return id ? subscribeEvent(id, std::move(handler)) : 0;
}

// Answers false for an id with no list or a token that is not in it.
bool SEventSet::unsubscribeEvent(int id, int subscription) {
    auto it = subs_.find(id);
    if (it == subs_.end()) return false;
    auto& v = it->second;
    for (auto s = v.begin(); s != v.end(); ++s)
        if (s->token == subscription) {
            v.erase(s);
            return true;
        }
    return false;
}

void SEventSet::unsubscribeAll(int id) { subs_.erase(id); }

void SEventSet::FireEvent(EventArgs& args) {
    // A muted set calls no handler and leaves args.handled unchanged.
    if (muted_) return;
    auto it = subs_.find(args.GetID());
    if (it == subs_.end()) return;
    // A handler may subscribe or unsubscribe while the event runs: call a snapshot.
    std::vector<std::shared_ptr<EventHandler>> snapshot;
    // The shared_ptr copies keep each handler alive even if its subscription is erased while the
    // event runs.
    for (const auto& s : it->second) snapshot.push_back(s.fn);
    for (const auto& fn : snapshot)
        if ((*fn)(&args)) ++args.handled;
}

}  // namespace SOUI
