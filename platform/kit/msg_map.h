/*
 * Macros that build an ATL/WTL-style message map and event map inside a host window class.
 * BEGIN_MSG_MAP_EX opens ProcessWindowMessage and the _ProcessWindowMessage it wraps. The handler
 * macros placed between it and END_MSG_MAP become a chain of if-tests inside map 0: each sets the
 * handled flag, calls its handler and returns TRUE unless the handler cleared the flag.
 * EVENT_MAP_BEGIN opens _HandleEvent, where a matching entry bumps the event's handled count,
 * calls its handler and returns TRUE; EVENT_MAP_END answers FALSE and EVENT_MAP_END2 passes
 * unclaimed events to a base class. Braces open in one macro and close in another, so every map
 * must start and end with its matching pair.
 */
#pragma once
// Message and event map macros (ATL/WTL style) for host windows and their subclasses.
#include <cstdint>

#include "platform/kit/event.h"
#include "platform/kit/types.h"

// The wrapper saves IsMsgHandled before dispatch and restores it afterwards, so a handler that
// sends another message through the same map does not change the flag an outer handler is still
// testing. Only map id 0 is opened; any other id falls through to FALSE.
#define BEGIN_MSG_MAP_EX(theClass)                                                                   \
public:                                                                                              \
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,  \
                              DWORD dwMsgMapID = 0) override {                                       \
        BOOL bOldMsgHandled = IsMsgHandled();                                                        \
        BOOL bRet = _ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);          \
        SetMsgHandled(bOldMsgHandled);                                                               \
        return bRet;                                                                                 \
    }                                                                                                \
    BOOL _ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult, \
                               DWORD dwMsgMapID) {                                                   \
        (void)hWnd;                                                                                  \
        (void)wParam;                                                                                \
        (void)lParam;                                                                                \
        (void)lResult;                                                                               \
        if (dwMsgMapID == 0) {
// The handler's return becomes lResult. A handler may call SetMsgHandled(FALSE) to let later
// entries or a chained map see the message; lResult stays written in that case.
#define MESSAGE_HANDLER_EX(msg, func)         \
    if (uMsg == (msg)) {                      \
        SetMsgHandled(TRUE);                  \
        lResult = func(uMsg, wParam, lParam); \
        if (IsMsgHandled()) return TRUE;      \
    }
// Both ends are inclusive: msgFirst = WM_USER and msgLast = WM_USER + 5 match six messages.
#define MESSAGE_RANGE_HANDLER_EX(msgFirst, msgLast, func) \
    if (uMsg >= (msgFirst) && uMsg <= (msgLast)) {        \
        SetMsgHandled(TRUE);                              \
        lResult = func(uMsg, wParam, lParam);             \
        if (IsMsgHandled()) return TRUE;                  \
    }
// The handle of the control to focus arrives in wParam; lParam is passed through unchanged, and
// the handler's answer becomes lResult.
#define MSG_WM_INITDIALOG(func)                                                       \
    if (uMsg == WM_INITDIALOG) {                                                      \
        SetMsgHandled(TRUE);                                                          \
        lResult = static_cast<LRESULT>(func(reinterpret_cast<HWND>(wParam), lParam)); \
        if (IsMsgHandled()) return TRUE;                                              \
    }
#define MSG_WM_CREATE(func)                                                             \
    if (uMsg == WM_CREATE) {                                                            \
        SetMsgHandled(TRUE);                                                            \
        lResult = static_cast<LRESULT>(func(reinterpret_cast<LPCREATESTRUCT>(lParam))); \
        if (IsMsgHandled()) return TRUE;                                                \
    }
// Handlers of messages without a result (this one, WM_CLOSE, WM_TIMER, WM_SIZE, WM_KEYDOWN,
// WM_COMMAND) return nothing; lResult is set to 0 after the call.
#define MSG_WM_DESTROY(func)             \
    if (uMsg == WM_DESTROY) {            \
        SetMsgHandled(TRUE);             \
        func();                          \
        lResult = 0;                     \
        if (IsMsgHandled()) return TRUE; \
    }
#define MSG_WM_CLOSE(func)               \
    if (uMsg == WM_CLOSE) {              \
        SetMsgHandled(TRUE);             \
        func();                          \
        lResult = 0;                     \
        if (IsMsgHandled()) return TRUE; \
    }
// wParam carries the timer id that SetTimer was given.
#define MSG_WM_TIMER(func)                   \
    if (uMsg == WM_TIMER) {                  \
        SetMsgHandled(TRUE);                 \
        func(static_cast<UINT_PTR>(wParam)); \
        lResult = 0;                         \
        if (IsMsgHandled()) return TRUE;     \
    }
// The new width comes from the low word and the height from the high word of lParam, read as
// signed 16-bit values; wParam is the sizing type.
#define MSG_WM_SIZE(func)                                                                           \
    if (uMsg == WM_SIZE) {                                                                          \
        SetMsgHandled(TRUE);                                                                        \
        func(static_cast<UINT>(wParam), ::SOUI::CSize(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))); \
        lResult = 0;                                                                                \
        if (IsMsgHandled()) return TRUE;                                                            \
    }
// As Win32 packs WM_KEYDOWN: the low word of lParam is the repeat count, the high word the key
// flags.
#define MSG_WM_KEYDOWN(func)                                                         \
    if (uMsg == WM_KEYDOWN) {                                                        \
        SetMsgHandled(TRUE);                                                         \
        func(static_cast<UINT>(wParam), LOWORD(static_cast<std::uintptr_t>(lParam)), \
             HIWORD(static_cast<std::uintptr_t>(lParam)));                           \
        lResult = 0;                                                                 \
        if (IsMsgHandled()) return TRUE;                                             \
    }
// Win32 layout: notification code in the high word of wParam, control id in the low word, control
// handle in lParam.
#define MSG_WM_COMMAND(func)                                                  \
    if (uMsg == WM_COMMAND) {                                                 \
        SetMsgHandled(TRUE);                                                  \
        func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam)); \
        lResult = 0;                                                          \
        if (IsMsgHandled()) return TRUE;                                      \
    }
// Calls the chained class's wrapper with map id 0, which also restores the handled flag when it
// returns.
#define CHAIN_MSG_MAP(theChainClass) \
    if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult)) return TRUE;
// Closes the map-0 block and the function; messages no entry claimed answer FALSE so the caller
// can fall back to default handling.
#define END_MSG_MAP() \
    }                 \
    return FALSE;     \
    }

// uCode is the event id every entry compares against; the void cast keeps an empty map free of
// unused-variable warnings.
#define EVENT_MAP_BEGIN()                                 \
public:                                                   \
    BOOL _HandleEvent(::SOUI::EventArgs* pEvt) override { \
        int uCode = pEvt->GetID();                        \
        (void)uCode;
// Unlike message entries, event entries cannot decline: once the code and sender name match, the
// handler runs and the map answers TRUE.
#define EVENT_NAME_COMMAND(name, func)                                        \
    if (uCode == ::SOUI::EVT_CMD && pEvt->nameFrom == SOUI::SStringW(name)) { \
        pEvt->handled++;                                                      \
        func();                                                               \
        return TRUE;                                                          \
    }
#define EVENT_ID_COMMAND(id, func)                          \
    if (uCode == ::SOUI::EVT_CMD && pEvt->idFrom == (id)) { \
        pEvt->handled++;                                    \
        func();                                             \
        return TRUE;                                        \
    }
// Inclusive id range; the handler receives the sender id so one function can serve several
// controls.
#define EVENT_ID_COMMAND_RANGE(idMin, idMax, func)                                        \
    if (uCode == ::SOUI::EVT_CMD && pEvt->idFrom >= (idMin) && pEvt->idFrom <= (idMax)) { \
        pEvt->handled++;                                                                  \
        func(pEvt->idFrom);                                                               \
        return TRUE;                                                                      \
    }
#define EVENT_NAME_HANDLER(name, cd, func)                         \
    if (uCode == (cd) && pEvt->nameFrom == SOUI::SStringW(name)) { \
        pEvt->handled++;                                           \
        func(pEvt);                                                \
        return TRUE;                                               \
    }
#define EVENT_ID_HANDLER(id, cd, func)           \
    if (uCode == (cd) && pEvt->idFrom == (id)) { \
        pEvt->handled++;                         \
        func(pEvt);                              \
        return TRUE;                             \
    }
#define EVENT_HANDLER(cd, func) \
    if (uCode == (cd)) {        \
        pEvt->handled++;        \
        func(pEvt);             \
        return TRUE;            \
    }
// The event counts as claimed only when the chained class's map claims it; otherwise later entries
// are still tried.
#define CHAIN_EVENT_MAP(ChainClass) \
    if (ChainClass::_HandleEvent(pEvt)) return TRUE;
#define EVENT_MAP_END() \
    return FALSE;       \
    }
// Events no entry claimed go on to baseClass's map instead of answering FALSE.
#define EVENT_MAP_END2(baseClass)         \
    return baseClass::_HandleEvent(pEvt); \
    }
