#pragma once
// The advertising host's adapter between the advertising library and the bottom bar. It
// loads the library and takes its manager when it is built; the library pushes status texts
// through it, which become the script "adStatus('...')" for the advertising page (the text
// quoted as a JavaScript string), handed to the bar by a direct call; the page's "adClick"
// reaches the manager through it, after the bar has told the manager the user.
//
// Without the library (or with an incomplete one) there is no manager: statuses and clicks
// go nowhere, and the bar shows no advertising.
#include <string>
#include <string_view>

#include "online/advertise_mgr_loader.h"
#include "online/web_command_data.h"
#include "platform/kit/message.h"
#include "platform/webview/wke.h"

class CBLLAdvertiseUI;
class SWkeWebkit;

// The bottom bar's side of the adapter.
class IBLLAdvertiseUI {
public:
    virtual ~IBLLAdvertiseUI() = default;
    // Called before each click goes to the library: tells the manager the user.
    virtual void SetAdUser(CBLLAdvertiseUI* adapter) = 0;
    // A command for the advertising page (the status script).
    virtual void OnWebCommand(const WebCommandData& command) = 0;
};

class CBLLAdvertiseUI : public IBLLAdvertiseMgrInterface {
public:
    // Loads the library, takes the manager and registers with it.
    explicit CBLLAdvertiseUI(std::string library = pressa::promo::kPromoLibraryName);
    // Leaves the manager and the page function, then unloads the library.
    ~CBLLAdvertiseUI() override;
    CBLLAdvertiseUI(const CBLLAdvertiseUI&) = delete;
    CBLLAdvertiseUI& operator=(const CBLLAdvertiseUI&) = delete;

    // The library's status: the page's script, to the bar; dropped until the bar is attached.
    void SetStatus(const wchar_t* status) override;
    // Binds the page function "adClick" to this adapter. True.
    bool BindJs() override;

    // Completes the adapter once the bar has its elements: the advertising view, the main
    // window and the bar.
    void Attach(SWkeWebkit* adView, HWND hostWnd, IBLLAdvertiseUI* hostHook);

    // Null without the library.
    IBLLAdvertiseMgr* GetManager() const { return manager_; }
    CBLLAdvertiseMgrLoader::LoadResult GetLoadResult() const { return loadResult_; }
    SWkeWebkit* GetAdView() const { return adView_; }

    // "adStatus('<status>')", the status quoted.
    static std::wstring BuildStatusScript(std::wstring_view status);

private:
    static jsValue OnJsAdClick(jsExecState es, void* param);

    SWkeWebkit* adView_ = nullptr;
    HWND hostWnd_ = nullptr;
    IBLLAdvertiseUI* hostHook_ = nullptr;
    IBLLAdvertiseMgr* manager_ = nullptr;
    bool bound_ = false;
    CBLLAdvertiseMgrLoader loader_;
    CBLLAdvertiseMgrLoader::LoadResult loadResult_;
};
