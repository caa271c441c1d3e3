// The GTK 3 host: one undecorated GtkWindow per host window. The element tree paints in the
// window's draw handler; mouse, keys, drops of files (text/uri-list), cursors and window
// moves come from GTK.
#include <gtk/gtk.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/kit/app.h"
#include "platform/kit/file_chooser.h"
#include "platform/kit/host_wnd.h"
#include "platform/kit/native.h"
#include "platform/kit/strconv.h"
#include "platform/kit/uri_list.h"
#include "platform/os/codepage.h"

namespace pressa::kit {

// Values of the headless host, answered whenever GTK is not the running host.
CRect HeadlessScreen();
CPoint HeadlessCursor();
int HeadlessDpi();

namespace {

// Set by InitGtkHost; true only after gtk_init_check succeeded, and tested before GDK is asked
// anything.
bool g_gtk = false;

// The one resolution GDK keeps for the screen; GTK's own widgets size their text by it.
int ScreenLayoutDpi() {
    // Without a default screen -1 is passed, which LayoutDpiForFontResolution turns into 96.
    GdkScreen* screen = gdk_screen_get_default();
    return LayoutDpiForFontResolution(screen ? gdk_screen_get_resolution(screen) : -1);
}

// Maps GDK keyvals to Win32 virtual-key codes. Both letter cases give the upper-case code, as
// Win32 key codes do: GDK_KEY_b and GDK_KEY_B both answer 'B'. Keys not listed answer 0, and OnKey
// then sends no key message.
UINT KeyvalToVk(guint kv) {
    if (kv >= GDK_KEY_a && kv <= GDK_KEY_z) return 'A' + (kv - GDK_KEY_a);
    if (kv >= GDK_KEY_A && kv <= GDK_KEY_Z) return 'A' + (kv - GDK_KEY_A);
    if (kv >= GDK_KEY_0 && kv <= GDK_KEY_9) return '0' + (kv - GDK_KEY_0);
    // Only F1 to F12: F5 answers VK_F1 + 4.
    if (kv >= GDK_KEY_F1 && kv <= GDK_KEY_F12) return VK_F1 + (kv - GDK_KEY_F1);
    switch (kv) {
        case GDK_KEY_Escape:
            return VK_ESCAPE;
        case GDK_KEY_Return:
        // The keypad Enter shares VK_RETURN with the main Enter key.
        case GDK_KEY_KP_Enter:
            return VK_RETURN;
        case GDK_KEY_space:
            return VK_SPACE;
        case GDK_KEY_Tab:
            return VK_TAB;
        case GDK_KEY_BackSpace:
            return VK_BACK;
        case GDK_KEY_Delete:
            return VK_DELETE;
        case GDK_KEY_Insert:
            return VK_INSERT;
        case GDK_KEY_Home:
            return VK_HOME;
        case GDK_KEY_End:
            return VK_END;
        case GDK_KEY_Page_Up:
            return VK_PRIOR;
        case GDK_KEY_Page_Down:
            return VK_NEXT;
        case GDK_KEY_Left:
            return VK_LEFT;
        case GDK_KEY_Right:
            return VK_RIGHT;
        case GDK_KEY_Up:
            return VK_UP;
        case GDK_KEY_Down:
            return VK_DOWN;
        case GDK_KEY_Shift_L:
        case GDK_KEY_Shift_R:
            return VK_SHIFT;
        case GDK_KEY_Control_L:
        case GDK_KEY_Control_R:
            return VK_CONTROL;
        case GDK_KEY_Alt_L:
        case GDK_KEY_Alt_R:
            return VK_MENU;
    }
    return 0;
}

// GDK modifier state to MK_ flags for mouse messages; GDK button 3 is the right button and 2 the
// middle, as in OnButton. Alt has no MK_ flag and is left out.
UINT MouseFlags(guint state) {
    UINT f = 0;
    if (state & GDK_BUTTON1_MASK) f |= MK_LBUTTON;
    if (state & GDK_BUTTON3_MASK) f |= MK_RBUTTON;
    if (state & GDK_BUTTON2_MASK) f |= MK_MBUTTON;
    if (state & GDK_SHIFT_MASK) f |= MK_SHIFT;
    if (state & GDK_CONTROL_MASK) f |= MK_CONTROL;
    return f;
}

// Modifier state to accelerator flags; Alt is GDK_MOD1_MASK.
DWORD KeyMods(guint state) {
    DWORD m = 0;
    if (state & GDK_SHIFT_MASK) m |= SOUI::ACCEL_SHIFT;
    if (state & GDK_CONTROL_MASK) m |= SOUI::ACCEL_CTRL;
    if (state & GDK_MOD1_MASK) m |= SOUI::ACCEL_ALT;
    return m;
}

// Win32-style cursor names, compared case-insensitively, become the CSS cursor names
// gdk_cursor_new_from_name knows; any other name gives "default".
const char* CursorName(const SOUI::SStringW& n) {
    SOUI::SStringW t = n;
    t.MakeLower();
    if (t == L"hand") return "pointer";
    if (t == L"ibeam") return "text";
    if (t == L"wait") return "wait";
    if (t == L"cross") return "crosshair";
    if (t == L"sizewe") return "ew-resize";
    if (t == L"sizens") return "ns-resize";
    if (t == L"sizenesw") return "nesw-resize";
    if (t == L"sizenwse") return "nwse-resize";
    if (t == L"help") return "help";
    if (t == L"sizeall") return "move";
    if (t == L"no") return "not-allowed";
    return "default";
}

// Declared ahead so ApplyStyle can find the GTK window of an owner handle.
class GtkHostWindow;
GtkHostWindow* FromHost(HWND h);

// One undecorated GtkWindow per host. Every GTK signal is connected with this object as user data
// and forwards to host_, which the destructor clears first, so handlers test host_ before calling
// into the host.
class GtkHostWindow : public NativeWindow {
public:
    explicit GtkHostWindow(SOUI::SHostWnd* host) : host_(host) {
        // Popup hosts get a GTK popup window, which the window manager neither decorates nor
        // places.
        win_ = gtk_window_new(host->IsPopupWindow() ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
        // Owns the floating reference, so the g_object_unref after gtk_widget_destroy in the
        // destructor balances it.
        g_object_ref_sink(win_);
        gtk_window_set_decorated(GTK_WINDOW(win_), FALSE);
        gtk_widget_set_app_paintable(win_, TRUE);
        // Keeps GTK's own minimum size at one pixel, so SetRect and SetMinSize alone decide how
        // small the window gets.
        gtk_widget_set_size_request(win_, 1, 1);
        // Without these event masks the window would not receive the mouse, key, crossing,
        // configure and focus signals connected below.
        gtk_widget_add_events(win_, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                        GDK_SCROLL_MASK | GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK |
                                        GDK_LEAVE_NOTIFY_MASK | GDK_ENTER_NOTIFY_MASK | GDK_STRUCTURE_MASK |
                                        GDK_FOCUS_CHANGE_MASK);
        gtk_widget_set_can_focus(win_, TRUE);
        g_signal_connect(win_, "draw", G_CALLBACK(OnDraw), this);
        g_signal_connect(win_, "motion-notify-event", G_CALLBACK(OnMotion), this);
        g_signal_connect(win_, "button-press-event", G_CALLBACK(OnButton), this);
        g_signal_connect(win_, "button-release-event", G_CALLBACK(OnButton), this);
        g_signal_connect(win_, "scroll-event", G_CALLBACK(OnScroll), this);
        g_signal_connect(win_, "key-press-event", G_CALLBACK(OnKey), this);
        g_signal_connect(win_, "key-release-event", G_CALLBACK(OnKey), this);
        g_signal_connect(win_, "leave-notify-event", G_CALLBACK(OnLeave), this);
        g_signal_connect(win_, "configure-event", G_CALLBACK(OnConfigure), this);
        g_signal_connect(win_, "delete-event", G_CALLBACK(OnDelete), this);
        g_signal_connect(win_, "window-state-event", G_CALLBACK(OnWindowState), this);
        g_signal_connect(win_, "focus-in-event", G_CALLBACK(OnFocus), this);
        g_signal_connect(win_, "focus-out-event", G_CALLBACK(OnFocus), this);
        // A change of the window's scale factor and a change of the screen's font resolution both
        // run OnScaleChanged, which acts only when the layout DPI really changed.
        g_signal_connect(win_, "notify::scale-factor", G_CALLBACK(OnScaleChanged), this);
        g_signal_connect(gtk_widget_get_screen(win_), "notify::resolution", G_CALLBACK(OnScaleChanged), this);
        // Recorded now so the first OnScaleChanged can tell whether the DPI moved.
        layoutDpi_ = ScreenLayoutDpi();
        // The input method needs the GdkWindow, which exists only after realize.
        g_signal_connect(win_, "realize", G_CALLBACK(OnRealize), this);
        g_signal_connect(win_, "map-event", G_CALLBACK(OnMap), this);

        // Text input goes through an input method, so that composed text (Chinese, dead
        // keys) reaches the focused edit.
        im_ = gtk_im_multicontext_new();
        g_signal_connect(im_, "commit", G_CALLBACK(OnImCommit), this);
        g_signal_connect(im_, "preedit-changed", G_CALLBACK(OnImPreedit), this);

        // Only file lists are offered. With no GtkDestDefaults, GTK does nothing on its own:
        // motion, drop and data are all answered by the handlers below.
        GtkTargetEntry target{const_cast<gchar*>("text/uri-list"), 0, 0};
        gtk_drag_dest_set(win_, static_cast<GtkDestDefaults>(0), &target, 1,
                          static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_LINK | GDK_ACTION_MOVE));
        g_signal_connect(win_, "drag-motion", G_CALLBACK(OnDragMotion), this);
        g_signal_connect(win_, "drag-leave", G_CALLBACK(OnDragLeave), this);
        g_signal_connect(win_, "drag-drop", G_CALLBACK(OnDragDrop), this);
        g_signal_connect(win_, "drag-data-received", G_CALLBACK(OnDragData), this);
    }

    // Order matters: alive_ turns false so handlers still running further up the stack (OnKey,
    // OnConfigure) stop touching this object; host_ is cleared so signals emitted during teardown
    // do nothing; the pointer grab is released; then handlers are disconnected from the input
    // method, the screen and the window before the widget is destroyed.
    ~GtkHostWindow() override {
        *alive_ = false;
        host_ = nullptr;
        SetPopupGrab(false);
        g_signal_handlers_disconnect_by_data(im_, this);
        gtk_im_context_set_client_window(im_, nullptr);
        g_object_unref(im_);
        // The screen outlives this window, so its resolution handler has to be disconnected here
        // or it would keep pointing at this object.
        g_signal_handlers_disconnect_by_data(gtk_widget_get_screen(win_), this);
        g_signal_handlers_disconnect_by_data(win_, this);
        gtk_widget_destroy(win_);
        g_object_unref(win_);
    }

    GtkWidget* widget() const { return win_; }

    // rect_ is kept so Show can place the window again; GTK does not take a zero size, hence the
    // minimum of 1.
    void SetRect(const CRect& rc) override {
        rect_ = rc;
        gtk_window_move(GTK_WINDOW(win_), rc.left, rc.top);
        gtk_window_resize(GTK_WINDOW(win_), std::max(1, rc.Width()), std::max(1, rc.Height()));
    }
    void Show(bool show, bool activate) override {
        if (show) {
            // Focus on map only when activation was asked for and the style allows focus
            // (WS_EX_NOACTIVATE clears acceptFocus_).
            gtk_window_set_focus_on_map(GTK_WINDOW(win_), activate && acceptFocus_);
            gtk_widget_show(win_);
            // Moves again after showing, so the mapped window sits at rect_.
            gtk_window_move(GTK_WINDOW(win_), rect_.left, rect_.top);
            if (activate && acceptFocus_) gtk_window_present(GTK_WINDOW(win_));
        } else {
            gtk_widget_hide(win_);
        }
    }
    void SetTitle(const SOUI::SStringW& t) override { gtk_window_set_title(GTK_WINDOW(win_), SOUI::S_CW2A(t).c_str()); }
    // No redraw is queued while the window is hidden.
    void Invalidate(const CRect& rc) override {
        if (gtk_widget_get_visible(win_)) gtk_widget_queue_draw_area(win_, rc.left, rc.top, rc.Width(), rc.Height());
    }
    // 0..255 to GTK's 0..1 opacity: 128 gives about 0.5.
    void SetAlpha(BYTE a) override { gtk_widget_set_opacity(win_, a / 255.0); }
    void SetCursor(const SOUI::SStringW& name) override {
        GdkWindow* gw = gtk_widget_get_window(win_);
        // Before realize there is no GdkWindow, and the cursor request is dropped.
        if (!gw) return;
        GdkCursor* c = gdk_cursor_new_from_name(gtk_widget_get_display(win_), CursorName(name));
        gdk_window_set_cursor(gw, c);
        if (c) g_object_unref(c);
    }
    void BeginMove(CPoint pt) override {
        // Starts a window-manager move with button 1 and the time of the event being handled, i.e.
        // the press that asked for it.
        gtk_window_begin_move_drag(GTK_WINDOW(win_), 1, pt.x, pt.y, gtk_get_current_event_time());
    }
    void SetIconic(bool iconic) override {
        if (iconic) gtk_window_iconify(GTK_WINDOW(win_));
        else gtk_window_deiconify(GTK_WINDOW(win_));
    }
    void SetMaximized(bool m) override {
        if (m) gtk_window_maximize(GTK_WINDOW(win_));
        else gtk_window_unmaximize(GTK_WINDOW(win_));
    }
    void SetTopmost(bool t) override { gtk_window_set_keep_above(GTK_WINDOW(win_), t); }
    // SetEnabled and GrabPointer do nothing on this host.
    void SetEnabled(bool) override {}
    void Activate() override {
        if (gtk_widget_get_visible(win_)) gtk_window_present(GTK_WINDOW(win_));
    }
    // Only the extended style bits and the owner are read.
    void ApplyStyle(DWORD, DWORD ex, HWND owner) override {
        GtkWindow* w = GTK_WINDOW(win_);
        // A layered window gets an RGBA visual so OnDraw can clear it to transparent; the visual
        // can only change before realize, yet translucent_ follows whether the screen offers one.
        if (ex & WS_EX_LAYERED) {
            GdkVisual* v = gdk_screen_get_rgba_visual(gtk_widget_get_screen(win_));
            if (v && !gtk_widget_get_realized(win_)) gtk_widget_set_visual(win_, v);
            translucent_ = v != nullptr;
        }
        bool tool = (ex & WS_EX_TOOLWINDOW) != 0;
        gtk_window_set_type_hint(w, tool ? GDK_WINDOW_TYPE_HINT_UTILITY : GDK_WINDOW_TYPE_HINT_NORMAL);
        // A tool window stays off the taskbar unless WS_EX_APPWINDOW asks for it.
        gtk_window_set_skip_taskbar_hint(w, tool && !(ex & WS_EX_APPWINDOW));
        acceptFocus_ = !(ex & WS_EX_NOACTIVATE);
        gtk_window_set_accept_focus(w, acceptFocus_);
        gtk_window_set_keep_above(w, (ex & WS_EX_TOPMOST) != 0);
        // An owner that is a GTK host window becomes the transient parent, which keeps this window
        // above it.
        if (GtkHostWindow* o = FromHost(owner)) gtk_window_set_transient_for(w, GTK_WINDOW(o->win_));
        gtk_window_set_resizable(w, true);
    }
    void GrabPointer(bool) override {}
    // Both minimum sides are clamped to at least 1 before GTK gets the hint.
    void SetMinSize(int cx, int cy) override {
        GdkGeometry g{};
        g.min_width = std::max(1, cx);
        g.min_height = std::max(1, cy);
        gtk_window_set_geometry_hints(GTK_WINDOW(win_), nullptr, &g, GDK_HINT_MIN_SIZE);
    }
    // Reads back what the display shows: syncs the display so pending drawing lands, copies the
    // whole GdkWindow into a pixbuf, encodes it as PNG and loads that into a kit bitmap. Null when
    // unmapped or when any step fails.
    SOUI::IBitmap* Capture() override {
        GdkWindow* gw = gtk_widget_get_window(win_);
        if (!gw || !gtk_widget_get_mapped(win_)) return nullptr;
        gdk_display_sync(gtk_widget_get_display(win_));
        int w = gdk_window_get_width(gw), h = gdk_window_get_height(gw);
        GdkPixbuf* pb = gdk_pixbuf_get_from_window(gw, 0, 0, w, h);
        if (!pb) return nullptr;
        gchar* buf = nullptr;
        gsize len = 0;
        SOUI::IBitmap* bmp = nullptr;
        if (gdk_pixbuf_save_to_buffer(pb, &buf, &len, "png", nullptr, nullptr))
            bmp = SOUI::IBitmap::LoadFromMemory(buf, len);
        g_free(buf);
        g_object_unref(pb);
        return bmp;
    }
    // drawn_ is set by the first OnDraw; both it and mapping are required.
    bool IsDrawn() const override { return drawn_ && gtk_widget_get_mapped(win_); }
    void SetImeCursor(const CRect& rc) override {
        GdkRectangle r{rc.left, rc.top, rc.Width(), rc.Height()};
        gtk_im_context_set_cursor_location(im_, &r);
    }
    // grabWanted_ keeps the request so OnMap can grab once the window is mapped, since a seat grab
    // needs a viewable window.
    void SetPopupGrab(bool grab) override {
        grabWanted_ = grab;
        if (grab) {
            if (gtk_widget_get_mapped(win_)) Grab();
        } else if (grabbed_) {
            grabbed_ = false;
            if (GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(win_))) gdk_seat_ungrab(seat);
        }
    }

private:
    void Grab() {
        GdkWindow* gw = gtk_widget_get_window(win_);
        GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(win_));
        // Presses on the program's other windows still go to them (owner events); presses
        // anywhere else come here, outside the client area.
        grabbed_ = gw && seat &&
                   gdk_seat_grab(seat, gw, GDK_SEAT_CAPABILITY_ALL_POINTING, TRUE, nullptr, nullptr, nullptr,
                                 nullptr) == GDK_GRAB_SUCCESS;
    }
    // Gives the input method the window its preedit and candidate windows are placed against.
    static void OnRealize(GtkWidget* w, GtkHostWindow* self) {
        gtk_im_context_set_client_window(self->im_, gtk_widget_get_window(w));
    }
    // Makes a grab asked for before mapping, then tells the host; FALSE lets GTK go on with its
    // own handling.
    static gboolean OnMap(GtkWidget*, GdkEvent*, GtkHostWindow* self) {
        if (self->grabWanted_ && !self->grabbed_) self->Grab();
        if (self->host_) self->host_->OnNativeMapped();
        return FALSE;
    }
    static void OnImCommit(GtkIMContext*, const gchar* text, GtkHostWindow* self) {
        if (self->host_ && text) self->host_->OnNativeImeCommit(SOUI::S_CA2W(text));
    }
    // Sends the whole preedit string with the cursor position reported by GTK; the host is told
    // even when the string is empty.
    static void OnImPreedit(GtkIMContext* im, GtkHostWindow* self) {
        if (!self->host_) return;
        gchar* text = nullptr;
        gint cursor = 0;
        gtk_im_context_get_preedit_string(im, &text, nullptr, &cursor);
        self->host_->OnNativeImePreedit(SOUI::S_CA2W(text ? text : ""), cursor);
        g_free(text);
    }
    // Clears the clip's bounding box with the SOURCE operator, so earlier pixels are replaced
    // rather than blended: transparent for translucent windows, white otherwise. The host then
    // paints the element tree into that box rounded outward: a clip from 10.5 to 20.2 gives left
    // 10 and right 21.
    static gboolean OnDraw(GtkWidget*, cairo_t* cr, GtkHostWindow* self) {
        if (!self->host_) return FALSE;
        double x1, y1, x2, y2;
        cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
        SOUI::IRenderTarget rt(cr);
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        if (self->translucent_) cairo_set_source_rgba(cr, 0, 0, 0, 0);
        else cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_restore(cr);
        self->host_->PaintTo(
            &rt, CRect(static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2 + 1), static_cast<int>(y2 + 1)));
        self->drawn_ = true;
        // TRUE stops GTK from drawing the window any further.
        return TRUE;
    }
    static gboolean OnMotion(GtkWidget*, GdkEventMotion* e, GtkHostWindow* self) {
        if (self->host_)
            self->host_->OnNativeMouse(WM_MOUSEMOVE, MouseFlags(e->state),
                                       CPoint(static_cast<int>(e->x), static_cast<int>(e->y)));
        return TRUE;
    }
    // GDK presses and releases become Win32 mouse messages. GTK's own double and triple press
    // events are skipped because double clicks are detected here from single presses.
    static gboolean OnButton(GtkWidget*, GdkEventButton* e, GtkHostWindow* self) {
        if (!self->host_) return TRUE;
        if (e->type == GDK_2BUTTON_PRESS || e->type == GDK_3BUTTON_PRESS) return TRUE;
        CPoint pt(static_cast<int>(e->x), static_cast<int>(e->y));
        bool down = e->type == GDK_BUTTON_PRESS;
        UINT msg;
        if (e->button == 1) msg = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        else if (e->button == 3) msg = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        else if (e->button == 2) msg = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
        else return TRUE;
        if (down && e->button == 1) {
            // A second press close in time and place is a double click, as Win32 reports it.
            gint dblTime = 400, dblDist = 5;
            // 400 ms and 5 pixels stay only when the settings do not supply values. Presses at
            // t=1000 and t=1300 two pixels apart give WM_LBUTTONDBLCLK; lastPress_ then goes back
            // to 0, so a third press at t=1500 starts a new pair instead of a second double click.
            g_object_get(gtk_settings_get_default(), "gtk-double-click-time", &dblTime, "gtk-double-click-distance",
                         &dblDist, nullptr);
            if (self->lastPress_ && e->time - self->lastPress_ <= static_cast<guint32>(dblTime) &&
                std::abs(pt.x - self->lastPt_.x) <= dblDist && std::abs(pt.y - self->lastPt_.y) <= dblDist) {
                msg = WM_LBUTTONDBLCLK;
                self->lastPress_ = 0;
            } else {
                self->lastPress_ = e->time;
                self->lastPt_ = pt;
            }
        }
        // The border of a resizable host resizes the window, as a native frame would.
        int edge = down && e->button == 1 ? self->host_->HitTestResizeEdge(pt) : -1;
        if (edge >= 0) {
            static const GdkWindowEdge kEdges[] = {GDK_WINDOW_EDGE_NORTH_WEST, GDK_WINDOW_EDGE_NORTH,
                                                   GDK_WINDOW_EDGE_NORTH_EAST, GDK_WINDOW_EDGE_WEST,
                                                   GDK_WINDOW_EDGE_EAST,       GDK_WINDOW_EDGE_SOUTH_WEST,
                                                   GDK_WINDOW_EDGE_SOUTH,      GDK_WINDOW_EDGE_SOUTH_EAST};
            gtk_window_begin_resize_drag(GTK_WINDOW(self->win_), kEdges[edge], 1, static_cast<gint>(e->x_root),
                                         static_cast<gint>(e->y_root), e->time);
            return TRUE;
        }
        // GDK's state holds the buttons as they were before this event, so the changed button is
        // added on a press and removed on a release, matching what Win32 puts in wParam.
        UINT flags = MouseFlags(e->state);
        if (down) flags |= e->button == 1 ? MK_LBUTTON : e->button == 3 ? MK_RBUTTON : MK_MBUTTON;
        else flags &= ~(e->button == 1 ? MK_LBUTTON : e->button == 3 ? MK_RBUTTON : MK_MBUTTON);
        self->host_->OnNativeMouse(msg, flags, pt);
        return TRUE;
    }
    // A discrete step is one Win32 wheel notch, 120, positive away from the user. Smooth scrolling
    // scales delta_y, which GDK counts positive downward: delta_y 0.5 gives -60. Horizontal steps
    // give 0 and send nothing.
    static gboolean OnScroll(GtkWidget*, GdkEventScroll* e, GtkHostWindow* self) {
        if (!self->host_) return TRUE;
        short delta = 0;
        if (e->direction == GDK_SCROLL_UP) delta = 120;
        else if (e->direction == GDK_SCROLL_DOWN) delta = -120;
        else if (e->direction == GDK_SCROLL_SMOOTH) delta = static_cast<short>(-e->delta_y * 120);
        if (delta)
            self->host_->OnNativeMouse(WM_MOUSEWHEEL, MouseFlags(e->state),
                                       CPoint(static_cast<int>(e->x), static_cast<int>(e->y)), delta);
        return TRUE;
    }
    // A mapped key is sent as a key message first; then the input method may take the event; only
    // otherwise is a printable key sent as a character.
    static gboolean OnKey(GtkWidget*, GdkEventKey* e, GtkHostWindow* self) {
        if (!self->host_) return FALSE;
        bool down = e->type == GDK_KEY_PRESS;
        UINT vk = KeyvalToVk(e->keyval);
        guint32 uc = down ? gdk_keyval_to_unicode(e->keyval) : 0;
        // A character needs a Unicode value from space upward and neither Ctrl nor Alt, so Ctrl+C
        // sends only its key message; releases never give a character because uc stays 0.
        bool isChar = uc >= 0x20 && !(e->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK));
        // A key may close the window (and this object with it): check before going on.
        std::shared_ptr<bool> alive = self->alive_;
        SOUI::SHostWnd* host = self->host_;
        if (vk) host->OnNativeKey(vk, KeyMods(e->state), down);
        if (!*alive) return TRUE;
        // Text goes through the input method while the focused element takes text; the
        // method commits plain characters at once.
        if (host->WantsTextInput() && gtk_im_context_filter_keypress(self->im_, e)) return TRUE;
        if (isChar) host->OnNativeChar(static_cast<wchar_t>(uc));
        // TRUE keeps GTK from handling the key any further.
        return TRUE;
    }
    static gboolean OnLeave(GtkWidget*, GdkEventCrossing* e, GtkHostWindow* self) {
        // Only normal crossings count; those caused by grabs or ungrabs do not tell the host the
        // pointer left.
        if (self->host_ && e->mode == GDK_CROSSING_NORMAL) self->host_->OnNativeMouseLeave();
        return FALSE;
    }
    // The position is read from GTK and stored in rect_ with the event's size; the host hears of
    // the move, then of the size, and the size is skipped when the move handler destroyed the
    // window.
    static gboolean OnConfigure(GtkWidget*, GdkEventConfigure* e, GtkHostWindow* self) {
        if (!self->host_) return FALSE;
        int x = 0, y = 0;
        gtk_window_get_position(GTK_WINDOW(self->win_), &x, &y);
        self->rect_ = CRect(x, y, x + e->width, y + e->height);
        std::shared_ptr<bool> alive = self->alive_;
        SOUI::SHostWnd* host = self->host_;
        host->OnNativeMoved(x, y);
        if (*alive) host->OnNativeResized(e->width, e->height);
        return FALSE;
    }
    static gboolean OnWindowState(GtkWidget*, GdkEventWindowState* e, GtkHostWindow* self) {
        if (!self->host_) return FALSE;
        const GdkWindowState s = e->new_window_state;
        constexpr int kTiled = GDK_WINDOW_STATE_TILED | GDK_WINDOW_STATE_TOP_TILED | GDK_WINDOW_STATE_RIGHT_TILED |
                               GDK_WINDOW_STATE_BOTTOM_TILED | GDK_WINDOW_STATE_LEFT_TILED;
        // Maximized and fullscreen both report as maximized; any tiled edge reports as tiled.
        self->host_->OnNativeState((s & GDK_WINDOW_STATE_ICONIFIED) != 0,
                                   (s & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) != 0,
                                   (s & kTiled) != 0);
        return FALSE;
    }
    static gboolean OnDelete(GtkWidget*, GdkEvent*, GtkHostWindow* self) {
        if (self->host_) self->host_->OnNativeClose();
        // TRUE keeps GTK from destroying the window; the host decides whether it closes.
        return TRUE;
    }
    // A new scale factor (the window moved to another monitor) only changes the device
    // pixels, which GTK redraws by itself; a new font resolution re-scales the layout.
    static void OnScaleChanged(GObject*, GParamSpec*, GtkHostWindow* self) {
        // Nothing is sent before the host has a handle. WM_DPICHANGED goes out synchronously with
        // the new DPI in both words and the current window rectangle in lParam, as Win32 sends it:
        // a font resolution of 144 gives 144, one and a half times 96.
        if (!self->host_ || !self->host_->m_hWnd) return;
        int dpi = ScreenLayoutDpi();
        if (dpi == self->layoutDpi_) return;
        self->layoutDpi_ = dpi;
        RECT rc = self->host_->GetWindowRect();
        ::SendMessage(self->host_->m_hWnd, WM_DPICHANGED, MAKEWPARAM(static_cast<WORD>(dpi), static_cast<WORD>(dpi)),
                      reinterpret_cast<LPARAM>(&rc));
    }
    static gboolean OnFocus(GtkWidget*, GdkEventFocus* e, GtkHostWindow* self) {
        // The input method's focus follows the window's, so composition stops in a window that
        // lost focus.
        if (e->in) gtk_im_context_focus_in(self->im_);
        else gtk_im_context_focus_out(self->im_);
        if (self->host_) self->host_->OnNativeActivate(e->in != 0);
        return FALSE;
    }

    // Drops: the file list is asked for on the first motion and again for the drop.
    static gboolean OnDragMotion(GtkWidget* w, GdkDragContext* ctx, gint x, gint y, guint time, GtkHostWindow* self) {
        // Codes to the host: 0 for motion, 1 for leave, 2 for drop. The first motion asks for the
        // file list and refuses the drop until OnDragData has it; later motions ask the host with
        // the cached list.
        self->dragPt_ = CPoint(x, y);
        if (!self->haveDragData_) {
            if (!self->dataRequested_) {
                self->dataRequested_ = true;
                gtk_drag_get_data(w, ctx, gdk_atom_intern_static_string("text/uri-list"), time);
            }
            // A zero action tells the source the drop is not accepted for now.
            gdk_drag_status(ctx, static_cast<GdkDragAction>(0), time);
            return TRUE;
        }
        DWORD eff = self->host_ ? self->host_->OnNativeDrag(0, self->dragPt_, &self->dragFiles_, 0) : 0;
        gdk_drag_status(ctx, eff ? GDK_ACTION_COPY : static_cast<GdkDragAction>(0), time);
        return TRUE;
    }
    static void OnDragLeave(GtkWidget*, GdkDragContext*, guint, GtkHostWindow* self) {
        // GTK emits drag-leave before drag-drop, so during a drop the leave is not passed on and
        // the drag state is kept for OnDragData.
        if (self->host_ && !self->dropping_) self->host_->OnNativeDrag(1, self->dragPt_, nullptr, 0);
        if (!self->dropping_) self->ResetDrag();
    }
    static gboolean OnDragDrop(GtkWidget* w, GdkDragContext* ctx, gint x, gint y, guint time, GtkHostWindow* self) {
        self->dragPt_ = CPoint(x, y);
        // dropping_ tells OnDragData to finish the drop rather than answer a motion.
        self->dropping_ = true;
        gtk_drag_get_data(w, ctx, gdk_atom_intern_static_string("text/uri-list"), time);
        return TRUE;
    }
    static void OnDragData(GtkWidget*, GdkDragContext* ctx, gint x, gint y, GtkSelectionData* data, guint, guint time,
                           GtkHostWindow* self) {
        std::vector<SOUI::SStringW> files;
        // A negative length means the source sent no data, and the file list stays empty.
        if (gtk_selection_data_get_length(data) >= 0) {
            gchar** uris = gtk_selection_data_get_uris(data);
            files = LocalFilesOfUris(uris);
            g_strfreev(uris);
        }
        self->dragFiles_ = files;
        self->haveDragData_ = true;
        if (self->dropping_) {
            // Data without a local file (text, web addresses) is dropped as no file list.
            const bool any = !self->dragFiles_.empty();
            DWORD eff =
                self->host_ ? self->host_->OnNativeDrag(2, CPoint(x, y), any ? &self->dragFiles_ : nullptr, 0) : 0;
            // Success follows whether the host answered a nonzero effect; FALSE asks the source
            // never to delete its data.
            gtk_drag_finish(ctx, eff != 0, FALSE, time);
            self->ResetDrag();
        } else {
            // The data requested on the first motion has arrived: the pending motion is answered
            // now.
            DWORD eff = self->host_ ? self->host_->OnNativeDrag(0, self->dragPt_, &self->dragFiles_, 0) : 0;
            gdk_drag_status(ctx, eff ? GDK_ACTION_COPY : static_cast<GdkDragAction>(0), time);
        }
    }
    // Run after a drop finishes or a drag leaves, so the next drag asks for its data again.
    void ResetDrag() {
        haveDragData_ = dataRequested_ = dropping_ = false;
        dragFiles_.clear();
    }

    SOUI::SHostWnd* host_;
    GtkWidget* win_;
    CRect rect_;
    bool translucent_ = false;
    bool acceptFocus_ = true;
    bool drawn_ = false;
    int layoutDpi_ = 96;  // the last one the host was told of
    // Shared with handlers that call into the host, which may destroy this object; false once the
    // destructor starts.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // 0 means no first click is waiting for a second.
    guint32 lastPress_ = 0;
    CPoint lastPt_;
    CPoint dragPt_;
    bool haveDragData_ = false, dataRequested_ = false, dropping_ = false;
    GtkIMContext* im_ = nullptr;
    bool grabWanted_ = false, grabbed_ = false;
    std::vector<SOUI::SStringW> dragFiles_;
};

// Answers null unless the GTK host is up; only then is the host's native window taken to be a
// GtkHostWindow.
GtkHostWindow* FromHost(HWND h) {
    SOUI::SHostWnd* host = SOUI::SHostWnd::FromHwnd(h);
    return host && g_gtk ? static_cast<GtkHostWindow*>(host->GetNative()) : nullptr;
}

}  // namespace

// state caches gtk_init_check's result (-1 not tried, 0 failed, 1 succeeded), so initialisation is
// tried once per process and later calls only refresh g_gtk.
bool InitGtkHost() {
    static int state = -1;
    if (state < 0) {
        // Nothing the kit draws uses OpenGL, yet opening the display would load the GL driver
        // to choose visuals for it. The setting is taken back once GDK has read it, so that
        // the processes started later (the web engine's) do not inherit it.
        const bool chosen = g_getenv("GDK_GL") != nullptr;
        // GDK_GL is set only when the environment did not already choose it, and only then removed
        // again.
        if (!chosen) g_setenv("GDK_GL", "disable", TRUE);
        state = gtk_init_check(nullptr, nullptr) ? 1 : 0;
        if (!chosen) g_unsetenv("GDK_GL");
    }
    g_gtk = state == 1;
    return g_gtk;
}

std::unique_ptr<NativeWindow> CreateGtkWindow(SOUI::SHostWnd* host) { return std::make_unique<GtkHostWindow>(host); }

CRect GetScreenRect() {
    SOUI::SApplication* app = SOUI::SApplication::getSingletonPtr();
    // The headless screen unless the application runs the GTK host; else the primary monitor, else
    // the first, else the headless screen again.
    if (!g_gtk || !app || app->GetHostKind() != SOUI::HostKind::Gtk) return HeadlessScreen();
    GdkDisplay* d = gdk_display_get_default();
    GdkMonitor* m = d ? gdk_display_get_primary_monitor(d) : nullptr;
    if (!m && d) m = gdk_display_get_monitor(d, 0);
    if (!m) return HeadlessScreen();
    GdkRectangle r;
    gdk_monitor_get_geometry(m, &r);
    return CRect(r.x, r.y, r.x + r.width, r.y + r.height);
}

CRect GetWorkArea(const CRect& near) {
    SOUI::SApplication* app = SOUI::SApplication::getSingletonPtr();
    if (!g_gtk || !app || app->GetHostKind() != SOUI::HostKind::Gtk) return HeadlessScreen();
    GdkDisplay* d = gdk_display_get_default();
    if (!d) return HeadlessScreen();
    CPoint c = near.CenterPoint();
    // The monitor under the rectangle's centre; its work area leaves out panels and docks.
    GdkMonitor* m = gdk_display_get_monitor_at_point(d, c.x, c.y);
    if (!m) return GetScreenRect();
    GdkRectangle r;
    gdk_monitor_get_workarea(m, &r);
    return CRect(r.x, r.y, r.x + r.width, r.y + r.height);
}

int LayoutDpiForFontResolution(double fontResolution) {
    // Rounds half up: 120.5 gives 121, 96.0 gives 96; 0 or less gives 96.
    return fontResolution > 0 ? static_cast<int>(fontResolution + 0.5) : 96;
}

// The window is not looked at: on GTK all windows share the screen's resolution.
int GetDpiForWindow(HWND) {
    SOUI::SApplication* app = SOUI::SApplication::getSingletonPtr();
    if (!g_gtk || !app || app->GetHostKind() != SOUI::HostKind::Gtk) return HeadlessDpi();
    return ScreenLayoutDpi();
}

namespace {

// A pattern matched without regard to case: "*.jpg" becomes "*.[jJ][pP][gG]", as file
// types are on the desktop the program comes from.
std::string CaseFreePattern(const std::string& p) {
    // Only ASCII letters become character classes; "*.Jpg" and "*.jpg" give the same pattern.
    std::string out;
    for (char c : p) {
        if (g_ascii_isalpha(c)) {
            out += '[';
            out += g_ascii_tolower(c);
            out += g_ascii_toupper(c);
            out += ']';
        } else {
            out += c;
        }
    }
    return out;
}

// Shows a GtkFileChooserNative and waits in a modal MessageLoop. OnResponse stores the answer and
// quits the loop; Close also quits it, so a chooser closed from elsewhere ends Run with the cancel
// preset in response_.
class NativeFileChooser : public FileChooser {
public:
    ~NativeFileChooser() override { Close(); }
    bool Run(HWND owner, const FileChooserRequest& r, std::vector<SOUI::SStringW>& paths) override {
        paths.clear();
        // One dialog at a time: Run while one is open answers false with paths empty.
        if (dialog_) return false;
        GtkWindow* parent = nullptr;
        if (GtkHostWindow* o = FromHost(owner)) parent = GTK_WINDOW(o->widget());
        GtkFileChooserAction action =
            r.pickFolders ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
        std::string title = SOUI::S_CW2A(r.title);
        dialog_ = gtk_file_chooser_native_new(title.c_str(), parent, action, nullptr, nullptr);
        ::GtkFileChooser* fc = GTK_FILE_CHOOSER(dialog_);
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog_), TRUE);
        gtk_file_chooser_set_select_multiple(fc, r.multiSelect);
        gtk_file_chooser_set_local_only(fc, TRUE);
        // The folder is converted to file-system bytes and applied only when it exists as a
        // directory.
        const std::string initialFolder = pressa::os::WideToNameBytes(r.initialFolder);
        if (!initialFolder.empty() && g_file_test(initialFolder.c_str(), G_FILE_TEST_IS_DIR))
            gtk_file_chooser_set_current_folder(fc, initialFolder.c_str());
        for (const FileFilter& f : r.filters) {
            GtkFileFilter* filter = gtk_file_filter_new();
            gtk_file_filter_set_name(filter, SOUI::S_CW2A(f.name).c_str());
            std::string pats = SOUI::S_CW2A(f.pattern);
            // The pattern list is split on ';': "*.png; *.jpg" adds *.[pP][nN][gG] and
            // *.[jJ][pP][gG]; "*.*" becomes "*" so files without an extension show too; empty
            // parts are skipped.
            gchar** parts = g_strsplit(pats.c_str(), ";", -1);
            for (gchar** q = parts; q && *q; ++q) {
                std::string one = g_strstrip(*q);
                if (one.empty()) continue;
                gtk_file_filter_add_pattern(filter, one == "*.*" ? "*" : CaseFreePattern(one).c_str());
            }
            g_strfreev(parts);
            gtk_file_chooser_add_filter(fc, filter);  // the chooser takes the filter
        }
        // Reset so a loop ended by Close, not by a response, counts as cancel.
        response_ = GTK_RESPONSE_CANCEL;
        MessageLoop loop(MessageLoop::Kind::Modal);
        loop_ = &loop;
        g_signal_connect(dialog_, "response", G_CALLBACK(OnResponse), this);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog_));
        loop.Run();
        loop_ = nullptr;
        bool chose = response_ == GTK_RESPONSE_ACCEPT;
        // Close during the loop clears dialog_, and then no file names are read.
        if (chose && dialog_) {
            GSList* files = gtk_file_chooser_get_filenames(fc);
            for (GSList* l = files; l; l = l->next) {
                // GTK answers file-system bytes, converted to wide strings for the caller.
                paths.push_back(pressa::os::NameBytesToWide(static_cast<const char*>(l->data)));
                g_free(l->data);
            }
            g_slist_free(files);
        }
        Close();
        return chose;
    }
    void Close() override {
        if (!dialog_) return;
        // dialog_ is cleared first, so IsOpen answers false at once and a second Close does
        // nothing.
        GtkFileChooserNative* d = std::exchange(dialog_, nullptr);
        g_signal_handlers_disconnect_by_data(d, this);
        gtk_native_dialog_hide(GTK_NATIVE_DIALOG(d));
        gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(d));
        g_object_unref(d);
        // Ends a Run still waiting on this chooser.
        if (loop_) loop_->Quit(0);
    }
    bool IsOpen() const override { return dialog_ != nullptr; }

private:
    static void OnResponse(GtkNativeDialog*, gint response, NativeFileChooser* self) {
        self->response_ = response;
        if (self->loop_) self->loop_->Quit(0);
    }
    GtkFileChooserNative* dialog_ = nullptr;
    gint response_ = GTK_RESPONSE_CANCEL;
    MessageLoop* loop_ = nullptr;
};

}  // namespace

std::unique_ptr<FileChooser> CreateGtkFileChooser() { return std::make_unique<NativeFileChooser>(); }

bool GtkSetClipboardText(const std::string& utf8) {
    if (!g_gtk) return false;
    GtkClipboard* cb = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    // The length is passed explicitly, so GTK copies exactly utf8.size() bytes.
    gtk_clipboard_set_text(cb, utf8.c_str(), static_cast<gint>(utf8.size()));
    // The text stays available after the program ends when a clipboard manager runs.
    gtk_clipboard_set_can_store(cb, nullptr, 0);
    return true;
}

bool GtkGetClipboardText(std::string& utf8) {
    if (!g_gtk) return false;
    // Waits, serving the main loop, until the clipboard owner answers; null when the clipboard
    // holds no text.
    gchar* t = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    if (!t) return false;
    utf8 = t;
    g_free(t);
    return true;
}

CPoint GetCursorScreenPos() {
    SOUI::SApplication* app = SOUI::SApplication::getSingletonPtr();
    // The headless pointer unless the GTK host runs; otherwise the position of the default seat's
    // pointer in screen coordinates.
    if (!g_gtk || !app || app->GetHostKind() != SOUI::HostKind::Gtk) return HeadlessCursor();
    GdkDisplay* d = gdk_display_get_default();
    GdkSeat* seat = d ? gdk_display_get_default_seat(d) : nullptr;
    GdkDevice* dev = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!dev) return HeadlessCursor();
    int x = 0, y = 0;
    gdk_device_get_position(dev, nullptr, &x, &y);
    return CPoint(x, y);
}

}  // namespace pressa::kit
