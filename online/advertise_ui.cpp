/*
 * Connects the loaded advertising manager, the page's "adClick" function and the bar's hook. The
 * constructor loads the library and registers with the manager. Attach must run before any status
 * reaches the bar. BindJs makes this adapter the one that page clicks reach, and the destructor
 * undoes the binding only while this adapter still holds it.
 */
#include "online/advertise_ui.h"

#include "online/js_string.h"

namespace {

constexpr char kAdClickFunction[] = "adClick";

// What "adClick" answers once its adapter is gone: nothing happens.
jsValue OnJsAdClickGone(jsExecState, void*) { return jsUndefined(); }

// The adapter whose "adClick" binding is current; page functions are bound for every page,
// so the last adapter to bind takes them.
CBLLAdvertiseUI*& BoundAdapter() {
    // A function-local static shared by all adapters; it stays null until some adapter binds.
    static CBLLAdvertiseUI* adapter = nullptr;
    return adapter;
}

}  // namespace

// loader_ is declared before loadResult_, so it is already constructed when Load runs in the
// initialiser list.
CBLLAdvertiseUI::CBLLAdvertiseUI(std::string library) : loader_(std::move(library)), loadResult_(loader_.Load()) {
    if (loadResult_ != CBLLAdvertiseMgrLoader::LoadResult::Loaded) return;
    manager_ = loader_.getBLLAdvertiseMgrDLL();
    if (manager_) manager_->RegisterUI(this);
}

CBLLAdvertiseUI::~CBLLAdvertiseUI() {
    // Only the adapter that holds the binding replaces it. The parameterless handler keeps later
    // page clicks away from a destroyed object, and a newer adapter's binding is left untouched.
    if (bound_ && BoundAdapter() == this) {
        wkeJsBindFunction(kAdClickFunction, OnJsAdClickGone, nullptr, 1);
        BoundAdapter() = nullptr;
    }
    if (manager_) manager_->RegisterUI(nullptr);
    manager_ = nullptr;
    loader_.Unload();
}

std::wstring CBLLAdvertiseUI::BuildStatusScript(std::wstring_view status) {
    return L"adStatus(" + pressa::online::JsStringLiteral(status) + L")";
}

void CBLLAdvertiseUI::SetStatus(const wchar_t* status) {
    if (!hostWnd_ || !hostHook_) return;
    WebCommandData command;
    command.command = kWebCommandAdvertisingStatus;
    command.script = BuildStatusScript(status ? status : L"");
    hostHook_->OnWebCommand(command);
}

bool CBLLAdvertiseUI::BindJs() {
    wkeJsBindFunction(kAdClickFunction, OnJsAdClick, this, 1);
    BoundAdapter() = this;
    bound_ = true;
    return true;
}

void CBLLAdvertiseUI::Attach(SWkeWebkit* adView, HWND hostWnd, IBLLAdvertiseUI* hostHook) {
    adView_ = adView;
    hostWnd_ = hostWnd;
    hostHook_ = hostHook;
}

jsValue CBLLAdvertiseUI::OnJsAdClick(jsExecState es, void* param) {
    auto* self = static_cast<CBLLAdvertiseUI*>(param);
    if (!self) return jsUndefined();
    if (self->hostHook_) self->hostHook_->SetAdUser(self);
    const std::wstring a = jsToTempStringW(es, jsArg(es, 0));
    const std::wstring b = jsToTempStringW(es, jsArg(es, 1));
    const std::wstring c = jsToTempStringW(es, jsArg(es, 2));
    // An empty first argument sends nothing to the manager; the other two arguments may be empty.
    if (!a.empty() && self->manager_) self->manager_->AdClick(a.c_str(), b.c_str(), c.c_str());
    return jsUndefined();
}
