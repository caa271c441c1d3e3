/*
 * Opens service addresses taken from the online information source, checking each first and
 * telling the user in a notice when it has no usable address or the browser fails. The official
 * site and the tutorial try a primary value, then fall back to the source's endpoint; customer
 * service opens through the source itself.
 */
#include "app/online_links.h"

#include "app/notice_box.h"
#include "platform/kit/app.h"
#include "services/global_setting.h"
#include "services/online_info.h"
#include "ui/open_url.h"

using pressa::services::GetOnlineInfoSource;
using pressa::services::OnlineEndpoint;

namespace pressa::app {

namespace {

void Tell(const wchar_t* format, const wchar_t* what) {
    ShowNotice({FormatNotice(format, SOUI::TR(what, L"text"))}, L"确认");
}

void TellNoBrowser(const wchar_t* what) { Tell(L"无法打开%ls：浏览器没有启动。", what); }

}  // namespace

void TellNoAddress(const wchar_t* what) { Tell(L"未配置%ls的地址，无法打开。", what); }

bool OpenServiceAddress(const std::wstring& url, const wchar_t* what) {
    // A rejected address is reported as unconfigured, not as a browser failure.
    if (!pressa::ui::IsBrowsableUrl(url)) {
        TellNoAddress(what);
        return false;
    }
    if (pressa::ui::OpenUrlInBrowser(url)) return true;
    TellNoBrowser(what);
    return false;
}

bool OpenOfficialSiteOrTell() {
    IOnlineInfoSource& source = GetOnlineInfoSource();
    std::wstring url = source.GetOfficialSite();
    if (url.empty()) url = source.GetEndpoint(OnlineEndpoint::OfficialSite);
    return OpenServiceAddress(url, L"官方网站");
}

bool OpenTutorialOrTell() {
    IOnlineInfoSource& source = GetOnlineInfoSource();
    std::wstring url = source.GetServerValue(L"jcurl");
    if (url.empty()) url = source.GetEndpoint(OnlineEndpoint::Tutorial);
    return OpenServiceAddress(url, L"软件教程");
}

bool OpenCustomerServiceOrTell() {
    IOnlineInfoSource& source = GetOnlineInfoSource();
    const std::wstring base = source.GetEndpoint(OnlineEndpoint::Service);
    if (!pressa::ui::IsBrowsableUrl(base)) {
        TellNoAddress(L"在线客服");
        return false;
    }
    // This path does not go through OpenServiceAddress, hence the check above; any false answer
    // from the source is told as a browser failure.
    if (source.OpenCustomerService(pressa::services::kProductDisplayName, L"pc_button", 0, base)) return true;
    TellNoBrowser(L"在线客服");
    return false;
}

}  // namespace pressa::app
