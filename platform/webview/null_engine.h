#pragma once
// The null engine of the headless host: no page is rendered; loads play out as tests script
// them, with the callbacks a real engine would make, in the same order and from the loop:
// begin (the page, then each resource), URL changed, end (each resource, then the page), and
// finished (after the fail callback when the load fails). A loaded page paints the view's
// background colour.
//
// A URL without a scripted page loads when it is a file URL of an existing file; any other
// fails.
#include <string>
#include <vector>

#include "platform/webview/wke.h"

namespace pressa::webview {

struct NullPage {
    bool loads = true;     // false: the load fails
    bool finishes = true;  // false: the load never ends (FinishNullLoad ends it)
    int contentWidth = 0, contentHeight = 0;
    std::vector<std::wstring> resources;  // loaded with the page
};

void SetNullPage(const std::wstring& url, const NullPage& page);
void ClearNullPages();
// Ends a load scripted not to finish; false when the view has none pending.
bool FinishNullLoad(wkeWebView view, bool success);
// Scripts the view ran with wkeRunJSW, in order.
std::vector<std::wstring> NullScriptsRun(wkeWebView view);
// The page calls a bound page function; false when the name is not bound or the view's
// page-call filter dropped the call.
bool NullCallFunction(wkeWebView view, const std::string& name, const std::vector<JsArgValue>& args);
// The same from a page at another address (a frame of the page).
bool NullCallFunctionFrom(wkeWebView view, const std::wstring& callerUrl, const std::string& name,
                          const std::vector<JsArgValue>& args);
// The page asks to open a URL in a new window (a link with a target, window.open).
void NullRequestNewWindow(wkeWebView view, const std::wstring& url,
                          wkeNavigationType type = WKE_NAVIGATION_TYPE_LINKCLICK);
// The page goes to a URL itself (a link, a form, a script): from the loop, the view's
// navigation callback decides, and an allowed URL loads like a load of the program's.
void NullNavigate(wkeWebView view, const std::wstring& url, wkeNavigationType type = WKE_NAVIGATION_TYPE_LINKCLICK);
// Input the view was given: "down 10,20", "key 65", "char 97", "focus", "blur" ...
std::vector<std::string> NullInput(wkeWebView view);

}  // namespace pressa::webview
