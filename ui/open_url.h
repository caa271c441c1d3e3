#pragma once
// Opening a web address in the desktop's browser (xdg-open). Only http and https addresses
// are opened, each handed over as one argument; anything else is refused.
#include <functional>
#include <string>

namespace pressa::ui {

// True for an http or https address that names a host and holds no blank or control
// character.
bool IsBrowsableUrl(const std::wstring& url);

// Opens the address in the browser; false when it is refused or the opener did not start.
bool OpenUrlInBrowser(const std::wstring& url);

// How an accepted address is opened (tests install their own; null restores xdg-open).
using UrlOpener = std::function<bool(const std::wstring& url)>;
void SetUrlOpener(UrlOpener opener);

}  // namespace pressa::ui
