#pragma once
// The official site and other addresses opened in the desktop's browser.
#include <string>

#include "platform/kit/message.h"

// Opens `url` in the browser, or `fallbackUrl` when `url` is empty; only http and https
// addresses are opened. True when the browser was started. The owner is the window the
// request comes from (the browser is not owned by it).
bool OpenUrlInShell(HWND owner, const std::wstring& url, const std::wstring& fallbackUrl);

// The official site of the online inputs, else the program's built-in one.
bool OpenOfficialSite(HWND owner);
