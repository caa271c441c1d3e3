/*
 * Clipboard text goes to the GTK host when the application runs with the GTK host kind, otherwise
 * to one text kept in a function-local static for the whole process. Text crosses to GTK as UTF-8
 * and comes back converted to wide text.
 */
#include "platform/kit/clipboard.h"

#include <optional>
#include <string>

#include "platform/kit/app.h"
#include "platform/kit/strconv.h"

namespace pressa::kit {

// The GTK host's side (native_gtk.cpp).
bool GtkSetClipboardText(const std::string& utf8);
bool GtkGetClipboardText(std::string& utf8);

namespace {

bool UsesGtk() {
    SOUI::SApplication* app = SOUI::SApplication::getSingletonPtr();
    return app && app->GetHostKind() == SOUI::HostKind::Gtk;
}

std::optional<SOUI::SStringW>& HeadlessClipboard() {
    // An empty optional means nothing was ever set, which GetClipboardText reports as false.
    static std::optional<SOUI::SStringW> text;
    return text;
}

}  // namespace

bool SetClipboardText(const SOUI::SStringW& text) {
    // Without an application object UsesGtk is false, so the process-wide text is used.
    if (UsesGtk()) return GtkSetClipboardText(SOUI::S_CW2A(text));
    HeadlessClipboard() = text;
    return true;
}

bool GetClipboardText(SOUI::SStringW& text) {
    text.clear();
    if (UsesGtk()) {
        std::string u;
        if (!GtkGetClipboardText(u)) return false;
        text = SOUI::S_CA2W(u);
        return true;
    }
    if (!HeadlessClipboard()) return false;
    text = *HeadlessClipboard();
    return true;
}

// Fetches the whole text only to learn whether there is any.
bool HasClipboardText() {
    SOUI::SStringW t;
    return GetClipboardText(t);
}

}  // namespace pressa::kit
