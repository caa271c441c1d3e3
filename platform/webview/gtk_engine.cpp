// The WebKitGTK engine: each view is a WebKitWebView in an off-screen window. What the page
// shows is taken as snapshots whenever the off-screen window reports damage; input is given
// to the web view as GDK events; page functions reach the program through a script message
// handler that a user script connects the bound names to.
#include <cairo.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>

#include "platform/kit/key_state.h"
#include "platform/kit/strconv.h"
#include "platform/kit/window.h"
#include "platform/webview/engine.h"

namespace pressa::webview {
namespace {

// The handler name has to match in three places: the registration in Ensure, the signal detail
// connected there, and the messageHandlers lookup in BindingScript. If they differ, page calls
// never reach OnScriptMessage.
constexpr const char* kHandler = "pressaPage";

// W turns a null C string into an empty wide string, so WebKit getters that give no URI come
// through as empty.
std::string U8(const std::wstring& w) { return SOUI::S_CW2A(w); }
std::wstring W(const char* u) { return SOUI::S_CA2W(u ? u : ""); }

// One web context per storage folder (cookies and local storage of a folder are shared by
// the views that name it); views without one keep nothing.
WebKitWebContext* ContextFor(const std::wstring& cookiePath) {
    // Contexts are kept for the whole process, keyed by the exact cookie path. Two cookie files in
    // one folder get separate contexts that share the same data and cache folders.
    static std::map<std::wstring, WebKitWebContext*> contexts;
    auto it = contexts.find(cookiePath);
    if (it != contexts.end()) return it->second;
    WebKitWebsiteDataManager* mgr;
    std::string folder;
    if (cookiePath.empty()) {
        // Without a cookie path, the context keeps cookies and storage in memory only.
        mgr = webkit_website_data_manager_new_ephemeral();
    } else {
        // The data folders sit beside the cookie file, so "/x/y/cookies.db" gives
        // "/x/y/webview-data" and "/x/y/webview-cache".
        gchar* dir = g_path_get_dirname(U8(cookiePath).c_str());
        folder = dir;
        g_free(dir);
        std::string data = folder + "/webview-data", cache = folder + "/webview-cache";
        mgr = WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
                                                       data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
    }
    WebKitWebContext* ctx = webkit_web_context_new_with_website_data_manager(mgr);
    // Cookies persist in an SQLite store at the cookie path itself. The manager is set up while
    // the local reference is still held.
    if (!cookiePath.empty())
        webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(mgr),
                                                     U8(cookiePath).c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    // Drops the reference from creation; from here on the manager is reached through the context.
    g_object_unref(mgr);
    contexts[cookiePath] = ctx;
    return ctx;
}

// The script that makes the bound names callable from pages.
std::string BindingScript() {
    // The script is wrapped in a function that returns at once when the handler is not exposed. In
    // that case no bound name is defined and the page calls nothing.
    std::string s = "(function(){var h=window.webkit&&window.webkit.messageHandlers&&window.webkit.messageHandlers." +
                    std::string(kHandler) + ";if(!h)return;";
    // Each bound name becomes a window function that posts {n: name, a: args}. Numbers, booleans,
    // strings, undefined and null are passed as they are, and anything else is turned into its
    // String() text. OnScriptMessage reads exactly these two properties.
    for (const auto& [name, b] : Bindings()) {
        // Escaping keeps a name inside its string literal: a name a"b is written as a\"b.
        gchar* quoted = g_strescape(name.c_str(), nullptr);
        s += "window[\"" + std::string(quoted) +
             "\"]=function(){var a=[];for(var i=0;i<arguments.length;i++){var v=arguments[i];"
             "a.push(typeof v==='number'||typeof v==='boolean'||typeof "
             "v==='string'||v===undefined||v===null?v:String(v));}"
             "h.postMessage({n:\"" +
             std::string(quoted) + "\",a:a});};";
        g_free(quoted);
    }
    return s + "})();";
}

// Letters map to the lowercase keyvals, so 'C' gives GDK_KEY_a + 2, which is GDK_KEY_c; Shift
// travels in the event state instead. Keys not listed give 0, and Key then reports them as not
// handled.
guint KeyvalOf(unsigned int vk) {
    if (vk >= 'A' && vk <= 'Z') return GDK_KEY_a + (vk - 'A');
    if (vk >= '0' && vk <= '9') return GDK_KEY_0 + (vk - '0');
    if (vk >= VK_F1 && vk <= VK_F12) return GDK_KEY_F1 + (vk - VK_F1);
    switch (vk) {
        case VK_BACK:
            return GDK_KEY_BackSpace;
        case VK_TAB:
            return GDK_KEY_Tab;
        case VK_RETURN:
            return GDK_KEY_Return;
        case VK_ESCAPE:
            return GDK_KEY_Escape;
        case VK_SPACE:
            return GDK_KEY_space;
        case VK_PRIOR:
            return GDK_KEY_Page_Up;
        case VK_NEXT:
            return GDK_KEY_Page_Down;
        case VK_END:
            return GDK_KEY_End;
        case VK_HOME:
            return GDK_KEY_Home;
        case VK_LEFT:
            return GDK_KEY_Left;
        case VK_UP:
            return GDK_KEY_Up;
        case VK_RIGHT:
            return GDK_KEY_Right;
        case VK_DOWN:
            return GDK_KEY_Down;
        case VK_INSERT:
            return GDK_KEY_Insert;
        case VK_DELETE:
            return GDK_KEY_Delete;
        case VK_SHIFT:
            return GDK_KEY_Shift_L;
        case VK_CONTROL:
            return GDK_KEY_Control_L;
        case VK_MENU:
            return GDK_KEY_Alt_L;
    }
    return 0;
}

// Keys that type characters come as characters (wkeFireKeyPressEvent); their key downs and
// ups are not given on their own.
bool TypesText(unsigned int vk) { return (vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9') || vk == VK_SPACE; }

// The modifier keys held now, as the host windows last saw them: pages act on Ctrl, Shift
// and Alt with keys (Ctrl+A, Shift+arrows) and with clicks.
guint ModifierState() {
    // Converts the host's modifier bits to GDK masks, with Alt mapped to MOD1.
    const DWORD mods = pressa::kit::GetKeyModifiers();
    guint s = 0;
    if (mods & SOUI::ACCEL_SHIFT) s |= GDK_SHIFT_MASK;
    if (mods & SOUI::ACCEL_CTRL) s |= GDK_CONTROL_MASK;
    if (mods & SOUI::ACCEL_ALT) s |= GDK_MOD1_MASK;
    return s;
}

// A shortcut: the key goes to the page as itself, not as the character it would type.
bool IsShortcut() { return (ModifierState() & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) != 0; }

// Host buttons map to GDK numbering: left 1, middle 2, right 3. The MK_SHIFT and MK_CONTROL flags
// are ORed onto the live modifier state, so either source sets the mask.
guint StateOf(unsigned int mk) {
    guint s = ModifierState();
    if (mk & MK_LBUTTON) s |= GDK_BUTTON1_MASK;
    if (mk & MK_RBUTTON) s |= GDK_BUTTON3_MASK;
    if (mk & MK_MBUTTON) s |= GDK_BUTTON2_MASK;
    if (mk & MK_SHIFT) s |= GDK_SHIFT_MASK;
    if (mk & MK_CONTROL) s |= GDK_CONTROL_MASK;
    return s;
}

// Creates nothing until the first Load, because Ensure builds the web view then. Until that
// happens, every other method returns early or answers false. Signal handlers get this object as
// their data, and the destructor disconnects them all.
class GtkEngine : public Engine {
public:
    // One cancellable is shared by every asynchronous call: scripts, snapshots and the
    // content-size query.
    explicit GtkEngine(wkeWebView view) : view_(view) { cancel_ = g_cancellable_new(); }
    ~GtkEngine() override {
        // Cancelled first, so that pending completions see G_IO_ERROR_CANCELLED and return without
        // touching the freed engine.
        g_cancellable_cancel(cancel_);
        g_object_unref(cancel_);
        // Resources still loading are disconnected before their references are dropped. Otherwise
        // a later finished or failed signal would call into the freed engine.
        for (WebKitWebResource* res : resources_) {
            g_signal_handlers_disconnect_by_data(res, this);
            g_object_unref(res);
        }
        resources_.clear();
        if (web_) {
            g_signal_handlers_disconnect_by_data(web_, this);
            g_signal_handlers_disconnect_by_data(ucm_, this);
            g_signal_handlers_disconnect_by_data(off_, this);
            webkit_web_view_stop_loading(web_);
            // Destroying the off-screen toplevel also destroys the web view it contains.
            gtk_widget_destroy(off_);
            g_object_unref(ucm_);
        }
    }

    // failed_ is cleared so that a failure of the previous load does not silence the finish of
    // this one.
    void Load(const std::wstring& url) override {
        Ensure();
        failed_ = false;
        webkit_web_view_load_uri(web_, U8(url).c_str());
    }
    void Stop() override {
        if (web_) webkit_web_view_stop_loading(web_);
    }
    void Resize(int w, int h) override {
        if (!web_) return;
        // Sizes are clamped to at least 1, so Resize(0, 300) gives 1×300. The widget request and
        // the window size are both set so they agree, and a new snapshot shows the page at its new
        // size.
        gtk_widget_set_size_request(GTK_WIDGET(web_), std::max(1, w), std::max(1, h));
        gtk_window_resize(GTK_WINDOW(off_), std::max(1, w), std::max(1, h));
        RequestSnapshot();
    }
    void RunScript(const std::wstring& script) override {
        if (!web_) return;
        std::string s = U8(script);
        // No completion callback is given: the result is dropped, and only the shared cancellable
        // can abort the run.
        webkit_web_view_evaluate_javascript(web_, s.c_str(), static_cast<gssize>(s.size()), nullptr, nullptr, cancel_,
                                            nullptr, nullptr);
    }
    void SetFocus(bool focus) override {
        // The off-screen window never becomes active; the web view being its focus widget
        // is what routes keys to it.
        if (!web_) return;
        if (focus) gtk_widget_grab_focus(GTK_WIDGET(web_));
        else gtk_window_set_focus(GTK_WINDOW(off_), nullptr);
    }
    // Windows-style mouse messages become synthetic GDK events. Double-clicks are sent as plain
    // presses. Messages not listed answer false so the host can handle them.
    bool Mouse(unsigned int msg, int x, int y, unsigned int flags) override {
        GdkWindow* gw = Target();
        if (!gw) return false;
        GdkEvent* e = nullptr;
        int button = 0;
        switch (msg) {
            case WM_MOUSEMOVE:
                e = gdk_event_new(GDK_MOTION_NOTIFY);
                // Motion sets its own state here; button events get theirs in the shared branch
                // below.
                e->motion.x = x, e->motion.y = y;
                e->motion.state = StateOf(flags);
                break;
            case WM_LBUTTONDOWN:
            case WM_LBUTTONDBLCLK:
                button = 1;
                e = gdk_event_new(GDK_BUTTON_PRESS);
                break;
            case WM_RBUTTONDOWN:
            case WM_RBUTTONDBLCLK:
                button = 3;
                e = gdk_event_new(GDK_BUTTON_PRESS);
                break;
            case WM_MBUTTONDOWN:
            case WM_MBUTTONDBLCLK:
                button = 2;
                e = gdk_event_new(GDK_BUTTON_PRESS);
                break;
            case WM_LBUTTONUP:
                button = 1;
                e = gdk_event_new(GDK_BUTTON_RELEASE);
                break;
            case WM_RBUTTONUP:
                button = 3;
                e = gdk_event_new(GDK_BUTTON_RELEASE);
                break;
            case WM_MBUTTONUP:
                button = 2;
                e = gdk_event_new(GDK_BUTTON_RELEASE);
                break;
            case WM_MOUSELEAVE:
                // A leave event carries no coordinates or state.
                e = gdk_event_new(GDK_LEAVE_NOTIFY);
                e->crossing.mode = GDK_CROSSING_NORMAL;
                break;
            default:
                return false;
        }
        // Press and release share this setup: the position, the GDK button number and the state.
        if (button) {
            e->button.x = x, e->button.y = y;
            e->button.button = static_cast<guint>(button);
            guint state = StateOf(flags);
            // A release carries the state from before it (the button still down).
            if (e->type == GDK_BUTTON_RELEASE)
                state |= button == 1 ? GDK_BUTTON1_MASK : button == 3 ? GDK_BUTTON3_MASK : GDK_BUTTON2_MASK;
            e->button.state = state;
        }
        // Dispatch delivers the event and frees it.
        Dispatch(e, gw, true);
        return true;
    }
    bool Wheel(int x, int y, int delta, unsigned int flags) override {
        GdkWindow* gw = Target();
        // Only the sign of delta counts: 240 and 120 each send a single scroll-up event, and 0
        // sends nothing and answers false.
        if (!gw || delta == 0) return false;
        GdkEvent* e = gdk_event_new(GDK_SCROLL);
        e->scroll.x = x, e->scroll.y = y;
        e->scroll.direction = delta > 0 ? GDK_SCROLL_UP : GDK_SCROLL_DOWN;
        e->scroll.state = StateOf(flags);
        Dispatch(e, gw, true);
        return true;
    }
    // The flags are not read; modifiers come from ModifierState when the key event is built. A
    // character (kind 2) is sent as a press and release of its keyval.
    bool Key(int kind, unsigned int code, unsigned int) override {
        GdkWindow* gw = Target();
        if (!gw) return false;
        if (kind == 2) {
            if (code < 0x20) return true;  // control characters came as keys
            guint kv = gdk_unicode_to_keyval(code);
            SendKey(GDK_KEY_PRESS, kv, gw);
            SendKey(GDK_KEY_RELEASE, kv, gw);
            return true;
        }
        // Letter, digit and space key downs and ups are swallowed because their character message
        // types them. With Ctrl or Alt held, as in Ctrl+A, the key goes through as keyval a with
        // the control mask.
        if (TypesText(code) && !IsShortcut()) return true;
        guint kv = KeyvalOf(code);
        // An unmapped key answers false so the host may handle it.
        if (!kv) return false;
        SendKey(kind == 0 ? GDK_KEY_PRESS : GDK_KEY_RELEASE, kv, gw);
        return true;
    }
    void OnBindingsChanged() override {
        if (!web_) return;
        // The user script covers pages loaded later; the RunScript below covers the page already
        // shown.
        InstallBindings();
        // Pages already shown get the new names at once.
        RunScript(W(BindingScript().c_str()));
    }
    // Kept even before the web view exists, so Ensure can apply them when it creates it.
    void SetBackground(bool transparent, unsigned int argb) override {
        transparent_ = transparent;
        argb_ = argb;
        if (!web_) return;
        // 0x80FF0000 gives red 1.0, green 0, blue 0 and alpha 128/255 ≈ 0.502. A transparent view
        // forces alpha to 0.
        GdkRGBA c{((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                  transparent ? 0.0 : ((argb >> 24) & 0xFF) / 255.0};
        webkit_web_view_set_background_color(web_, &c);
        RequestSnapshot();
    }
    void SetZoom(double factor) override {
        if (!web_) return;  // the new view takes the view's zoom
        webkit_web_view_set_zoom_level(web_, factor);
        RequestSnapshot();
    }

private:
    // The message handler and the binding script are set on the content manager before the web
    // view is made with it, so the first page already gets the bound names. The off-screen window
    // is shown so that it renders and emits the damage events that drive snapshots.
    void Ensure() {
        if (web_) return;
        ucm_ = webkit_user_content_manager_new();
        webkit_user_content_manager_register_script_message_handler(ucm_, kHandler);
        std::string signal = std::string("script-message-received::") + kHandler;
        g_signal_connect(ucm_, signal.c_str(), G_CALLBACK(OnScriptMessage), this);
        InstallBindings();
        web_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ContextFor(view_->cookiePath),
                                            "user-content-manager", ucm_, nullptr));
        WebKitSettings* settings = webkit_web_view_get_settings(web_);
        // Pages are shown through snapshots of an off-screen window: no GPU is needed.
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        // window.open reaches the policy check like a link with a target: it is refused there
        // and offered to the view's create-view callback.
        webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
        g_signal_connect(web_, "load-changed", G_CALLBACK(OnLoadChanged), this);
        g_signal_connect(web_, "load-failed", G_CALLBACK(OnLoadFailed), this);
        g_signal_connect(web_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
        g_signal_connect(web_, "create", G_CALLBACK(OnCreate), this);
        g_signal_connect(web_, "notify::uri", G_CALLBACK(OnUriChanged), this);
        g_signal_connect(web_, "resource-load-started", G_CALLBACK(OnResourceStarted), this);
        g_signal_connect(web_, "mouse-target-changed", G_CALLBACK(OnMouseTarget), this);
        off_ = gtk_offscreen_window_new();
        gtk_container_add(GTK_CONTAINER(off_), GTK_WIDGET(web_));
        // Uses the view's size so far, each side at least 1.
        int w = std::max(1, view_->width), h = std::max(1, view_->height);
        gtk_widget_set_size_request(GTK_WIDGET(web_), w, h);
        gtk_window_resize(GTK_WINDOW(off_), w, h);
        gtk_widget_show_all(off_);
        g_signal_connect(off_, "damage-event", G_CALLBACK(OnDamage), this);
        // Applied last, because SetBackground and SetZoom return early while web_ is null. A zoom
        // of 1.0 is skipped as it is the default.
        SetBackground(transparent_ || view_->transparent, view_->bgColor);
        if (view_->zoom != 1.0) SetZoom(view_->zoom);
    }
    void InstallBindings() {
        // Clearing first stops repeated installs from stacking duplicate scripts. With no
        // bindings, no script is left at all.
        webkit_user_content_manager_remove_all_scripts(ucm_);
        if (Bindings().empty()) return;
        // Injected into the top frame only, before the page's own scripts run, so frames never get
        // the bound names.
        WebKitUserScript* us = webkit_user_script_new(BindingScript().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(ucm_, us);
        webkit_user_script_unref(us);
    }
    // Null before Ensure or while the widget has no window; the input methods then answer false.
    GdkWindow* Target() {
        if (!web_) return nullptr;
        return gtk_widget_get_window(GTK_WIDGET(web_));
    }
    void Dispatch(GdkEvent* e, GdkWindow* gw, bool pointer) {
        // The event keeps its own reference to the window, released by gdk_event_free. The device
        // comes from the default seat: the pointer for mouse events, the keyboard for keys.
        e->any.window = GDK_WINDOW(g_object_ref(gw));
        e->any.send_event = TRUE;
        GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gw));
        if (seat) gdk_event_set_device(e, pointer ? gdk_seat_get_pointer(seat) : gdk_seat_get_keyboard(seat));
        // Key events get their time in SendKey.
        if (e->type == GDK_BUTTON_PRESS || e->type == GDK_BUTTON_RELEASE) e->button.time = GDK_CURRENT_TIME;
        // Delivered at once, so the page has seen the event before Mouse, Wheel or Key returns.
        gtk_main_do_event(e);
        gdk_event_free(e);
    }
    // The hardware keycode and group come from the first keymap entry for the keyval. When there
    // is none, they stay 0.
    void SendKey(GdkEventType type, guint keyval, GdkWindow* gw) {
        GdkEvent* e = gdk_event_new(type);
        e->key.keyval = keyval;
        e->key.state = ModifierState();
        e->key.time = GDK_CURRENT_TIME;
        GdkKeymapKey* keys = nullptr;
        gint n = 0;
        if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_window_get_display(gw)), keyval, &keys,
                                              &n) &&
            n > 0) {
            e->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
            e->key.group = static_cast<guint8>(keys[0].group);
        }
        g_free(keys);
        // A printable keyval carries its UTF-8 text, so 'é' gives a two-byte string of length 2.
        // Other keyvals get an empty string.
        gunichar uc = gdk_keyval_to_unicode(keyval);
        if (uc >= 0x20) {
            gchar buf[8] = {};
            gint len = g_unichar_to_utf8(uc, buf);
            e->key.string = g_strndup(buf, static_cast<gsize>(len));
            e->key.length = len;
        } else {
            e->key.string = g_strdup("");
        }
        Dispatch(e, gw, false);
    }

    // At most one snapshot is in flight. Requests made meanwhile only set snapshotAgain_, so three
    // damage events during one snapshot lead to exactly one follow-up.
    void RequestSnapshot() {
        if (!web_) return;
        if (snapshotting_) {
            snapshotAgain_ = true;
            return;
        }
        snapshotting_ = true;
        snapshotAgain_ = false;
        webkit_web_view_get_snapshot(
            web_, WEBKIT_SNAPSHOT_REGION_VISIBLE,
            transparent_ ? WEBKIT_SNAPSHOT_OPTIONS_TRANSPARENT_BACKGROUND : WEBKIT_SNAPSHOT_OPTIONS_NONE, cancel_,
            OnSnapshot, this);
    }
    // On cancellation it returns before using data, since the engine may be gone. Other errors
    // give no picture, but a pending follow-up still runs.
    static void OnSnapshot(GObject* src, GAsyncResult* res, gpointer data) {
        GError* err = nullptr;
        cairo_surface_t* s = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(src), res, &err);
        if (err && g_error_matches(err, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            g_error_free(err);
            return;  // the engine is gone
        }
        auto* self = static_cast<GtkEngine*>(data);
        self->snapshotting_ = false;
        if (err) g_error_free(err);
        // Read before OnPaint, because the paint callback may destroy the view and this engine
        // with it.
        bool again = self->snapshotAgain_;
        if (s) {
            SOUI::SAutoRefPtr<SOUI::IBitmap> bmp;
            bmp.Attach(SOUI::IBitmap::FromSurface(s));
            cairo_surface_destroy(s);
            if (!self->view_->OnPaint(bmp)) return;
        }
        if (again) self->RequestSnapshot();
    }
    static gboolean OnDamage(GtkWidget*, GdkEvent*, GtkEngine* self) {
        self->RequestSnapshot();
        // FALSE lets the damage event continue to other handlers.
        return FALSE;
    }

    // Each resource is connected and referenced before the alive check, so ResourceDone and the
    // destructor can always find it. Every resource is reported, the main document included.
    static void OnResourceStarted(WebKitWebView*, WebKitWebResource* res, WebKitURIRequest* req, GtkEngine* self) {
        std::wstring uri = W(webkit_uri_request_get_uri(req));
        g_signal_connect(res, "finished", G_CALLBACK(OnResourceFinished), self);
        g_signal_connect(res, "failed", G_CALLBACK(OnResourceFailed), self);
        self->resources_.push_back(WEBKIT_WEB_RESOURCE(g_object_ref(res)));
        if (!self->view_->Alive()) return;
        self->view_->OnLoadBegin(uri);
    }
    // The URI is read before the reference is dropped, since that reference may be the last one.
    // It is dropped only when the resource was still listed, so it is never released twice.
    static void ResourceDone(WebKitWebResource* res, GtkEngine* self) {
        g_signal_handlers_disconnect_by_data(res, self);
        std::wstring uri = W(webkit_web_resource_get_uri(res));
        if (std::erase(self->resources_, res)) g_object_unref(res);
        if (self->view_->Alive()) self->view_->OnLoadEnd(uri);
    }
    static void OnResourceFinished(WebKitWebResource* res, GtkEngine* self) { ResourceDone(res, self); }
    static void OnResourceFailed(WebKitWebResource* res, GError*, GtkEngine* self) { ResourceDone(res, self); }
    static void OnUriChanged(WebKitWebView* web, GParamSpec*, GtkEngine* self) {
        if (self->view_->Alive()) self->view_->OnUrlChanged(W(webkit_web_view_get_uri(web)));
    }
    // The cursor is stored in the view: a hand over links, an I-beam over editable content,
    // otherwise the pointer.
    static void OnMouseTarget(WebKitWebView*, WebKitHitTestResult* hit, guint, GtkEngine* self) {
        if (webkit_hit_test_result_context_is_link(hit)) self->view_->cursor = WkeCursorInfoHand;
        else if (webkit_hit_test_result_context_is_editable(hit)) self->view_->cursor = WkeCursorInfoIBeam;
        else self->view_->cursor = WkeCursorInfoPointer;
    }
    // failed_ keeps the WEBKIT_LOAD_FINISHED that follows a failure from being reported as a
    // success.
    static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, GtkEngine* self) {
        self->failed_ = true;
        wkeWebView view = self->view_;
        std::wstring u = W(uri);
        // Reported from the loop: a stop asked for by the program fails its load later.
        Defer(view->serial, [view, u] { view->OnLoadFinished(false, u); });
        return TRUE;  // no error page: the program shows its own
    }
    // A start clears the failure flag. Only the finish of a load that did not fail goes on, and it
    // measures the content before OnContentSize reports the finish.
    static void OnLoadChanged(WebKitWebView* web, WebKitLoadEvent ev, GtkEngine* self) {
        if (ev == WEBKIT_LOAD_STARTED) {
            self->failed_ = false;
            return;
        }
        if (ev != WEBKIT_LOAD_FINISHED || self->failed_) return;
        // Finished: the content's size first, then the report and a picture.
        const char* js =
            "[Math.max(document.documentElement.scrollWidth,document.body?document.body.scrollWidth:0),"
            "Math.max(document.documentElement.scrollHeight,document.body?document.body.scrollHeight:0)]";
        // The script answers [width, height] of the document's scroll size, taking the larger of
        // the root element and the body.
        webkit_web_view_evaluate_javascript(web, js, -1, nullptr, nullptr, self->cancel_, OnContentSize, self);
    }
    // A page 801 pixels wide at zoom 1.5 gives 1201.5 + 0.5, truncated to 1202. If the script
    // fails for another reason than cancellation, the old content size stays and the load is still
    // reported as a success.
    static void OnContentSize(GObject* src, GAsyncResult* res, gpointer data) {
        GError* err = nullptr;
        JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(src), res, &err);
        if (err && g_error_matches(err, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            g_error_free(err);
            if (v) g_object_unref(v);
            return;
        }
        auto* self = static_cast<GtkEngine*>(data);
        if (err) g_error_free(err);
        if (v && jsc_value_is_array(v)) {
            JSCValue* w = jsc_value_object_get_property_at_index(v, 0);
            JSCValue* h = jsc_value_object_get_property_at_index(v, 1);
            // The page measures itself in its own pixels; the view's are larger by the zoom.
            double zoom = webkit_web_view_get_zoom_level(WEBKIT_WEB_VIEW(src));
            self->view_->contentsW = static_cast<int>(jsc_value_to_int32(w) * zoom + 0.5);
            self->view_->contentsH = static_cast<int>(jsc_value_to_int32(h) * zoom + 0.5);
            g_object_unref(w);
            g_object_unref(h);
        }
        if (v) g_object_unref(v);
        wkeWebView view = self->view_;
        // Reports the URL the program loaded, not the page's current one. It stops before the
        // snapshot when the finish callback destroyed the view.
        if (!view->OnLoadFinished(true, view->url)) return;
        self->RequestSnapshot();
    }
    // Response decisions are left to WebKit. New-window requests are always ignored here and
    // offered to the view later. about:blank passes unasked, and every other navigation must pass
    // AllowNavigation or it is ignored.
    static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType type,
                                   GtkEngine* self) {
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
        WebKitNavigationAction* a =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(d));
        std::wstring uri = W(webkit_uri_request_get_uri(webkit_navigation_action_get_request(a)));
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            webkit_policy_decision_ignore(d);
            self->OfferNewWindow(TypeOf(a), uri);
            return TRUE;
        }
        // An empty frame shows nothing of anyone's.
        if (uri == L"about:blank") return FALSE;
        // Pages may go only where the program may send them, and where the view allows.
        bool alive = true;
        if (!self->view_->AllowNavigation(TypeOf(a), uri, &alive)) {
            webkit_policy_decision_ignore(d);
            return TRUE;
        }
        return FALSE;
    }
    // A link click counts as LINKCLICK only with a user gesture; a link followed by script counts
    // as OTHER, like any type not listed.
    static wkeNavigationType TypeOf(WebKitNavigationAction* a) {
        switch (webkit_navigation_action_get_navigation_type(a)) {
            case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
                return webkit_navigation_action_is_user_gesture(a) ? WKE_NAVIGATION_TYPE_LINKCLICK
                                                                   : WKE_NAVIGATION_TYPE_OTHER;
            case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
                return WKE_NAVIGATION_TYPE_FORMSUBMIT;
            case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
                return WKE_NAVIGATION_TYPE_BACKFORWARD;
            case WEBKIT_NAVIGATION_TYPE_RELOAD:
                return WKE_NAVIGATION_TYPE_RELOAD;
            case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
                return WKE_NAVIGATION_TYPE_FORMRESUBMIT;
            default:
                return WKE_NAVIGATION_TYPE_OTHER;
        }
    }
    // window.open: no window is made; the view is offered the URL.
    static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* a, GtkEngine* self) {
        self->OfferNewWindow(TypeOf(a), W(webkit_uri_request_get_uri(webkit_navigation_action_get_request(a))));
        return nullptr;
    }
    // Deferred under the view's serial, so it is dropped if the view is gone by then. When the
    // create-view callback keeps the URL here, it loads in this same view.
    void OfferNewWindow(wkeNavigationType type, const std::wstring& uri) {
        wkeWebView view = view_;
        Defer(view->serial, [view, type, uri] {
            bool alive = true;
            if (view->OnNewWindow(type, uri, &alive)) view->StartLoad(uri);
        });
    }
    // Reads the {n, a} object posted by the BindingScript functions and ignores anything that is
    // not an object. Numbers become doubles, booleans bools, strings wide strings, and undefined
    // or null a monostate. When a is not an array, the call has no arguments.
    static void OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* r, GtkEngine* self) {
        JSCValue* v = webkit_javascript_result_get_js_value(r);
        if (!jsc_value_is_object(v)) return;
        JSCValue* n = jsc_value_object_get_property(v, "n");
        JSCValue* a = jsc_value_object_get_property(v, "a");
        gchar* name = jsc_value_to_string(n);
        std::vector<JsArgValue> args;
        if (jsc_value_is_array(a)) {
            JSCValue* len = jsc_value_object_get_property(a, "length");
            int count = jsc_value_to_int32(len);
            g_object_unref(len);
            for (int i = 0; i < count; ++i) {
                JSCValue* e = jsc_value_object_get_property_at_index(a, static_cast<guint>(i));
                if (jsc_value_is_number(e)) args.emplace_back(jsc_value_to_double(e));
                else if (jsc_value_is_boolean(e)) args.emplace_back(static_cast<bool>(jsc_value_to_boolean(e)));
                else if (jsc_value_is_string(e)) {
                    gchar* s = jsc_value_to_string(e);
                    args.emplace_back(W(s));
                    g_free(s);
                } else {
                    args.emplace_back(std::monostate());
                }
                g_object_unref(e);
            }
        }
        // A name that could not be read becomes empty.
        std::string fn = name ? name : "";
        g_free(name);
        g_object_unref(n);
        g_object_unref(a);
        // The caller is the page the view shows now (bound names exist in its top frame only,
        // and frames may only hold pages the view allows); what the page says of itself is
        // not asked.
        const gchar* shown = webkit_web_view_get_uri(self->web_);
        std::wstring caller = W(shown);
        // Called from the loop, never from inside the engine's own dispatch.
        wkeWebView view = self->view_;
        // The name, arguments and caller are copied into the closure, so nothing of the script
        // message is needed after this returns.
        Defer(view->serial, [view, fn, args, caller] { view->OnPageCall(fn, args, caller); });
    }

    // The view that owns this engine through its deferred engine.
    wkeWebView view_;
    GCancellable* cancel_ = nullptr;
    WebKitWebView* web_ = nullptr;
    WebKitUserContentManager* ucm_ = nullptr;
    GtkWidget* off_ = nullptr;
    // Set by load-failed; cleared when a load starts and on each Load.
    bool failed_ = false;
    // snapshotting_ marks a snapshot in flight; snapshotAgain_ asks for one more after it.
    bool snapshotting_ = false, snapshotAgain_ = false;
    bool transparent_ = false;
    unsigned int argb_ = 0xFFFFFFFF;
    // Resources still loading, each holding the reference taken in OnResourceStarted.
    std::vector<WebKitWebResource*> resources_;
};

}  // namespace

}  // namespace pressa::webview

// The module's entry: the engine of a view, owned by the caller.
extern "C" __attribute__((visibility("default"))) pressa::webview::Engine* pressa_webengine_create(wkeWebView view) {
    // The engine makes no web view until its first Load.
    return new pressa::webview::GtkEngine(view);
}
