#pragma once
// The program's links to its online services (tutorial, official site, customer service, the
// about and feedback pages). None of them has an address until the online inputs name one; a
// link that cannot open says so in a message box ("提示", "确认") instead of doing nothing.
#include <string>

namespace pressa::app {

// Opens `url` in the browser. Otherwise tells why, naming the service (`what`, such as
// "软件教程"): no address is configured, or the browser could not be started.
bool OpenServiceAddress(const std::wstring& url, const wchar_t* what);

// The official site: the inputs' site, else the program's own.
bool OpenOfficialSiteOrTell();
// The tutorial: the server's "jcurl", else the program's own tutorial address.
bool OpenTutorialOrTell();
// The customer-service page.
bool OpenCustomerServiceOrTell();

// Says that the service (`what`) has no address.
void TellNoAddress(const wchar_t* what);

}  // namespace pressa::app
