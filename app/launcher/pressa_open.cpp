// pressa-open KEYWORD FILE...: what a file manager's "Open With" entry of one category runs.
// It hands the files to the program through a selection list and ends; the program's own
// instance logic decides whether a running window takes them.
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/launcher/desktop_launch.h"
#include "platform/os/child_process.h"
#include "services/paths.h"
#include "services/text.h"
#include "shellext/menu_kinds.h"

namespace {

// Said on standard error, and in a message box when there is a display to show one on.
void ShowMessage(const std::wstring& text) {
    const std::string utf8 = WStringToUtf8(text);
    std::fprintf(stderr, "pressa-open: %s\n", utf8.c_str());
    if (!gtk_init_check(nullptr, nullptr)) return;
    const std::string title = WStringToUtf8(pressa::shellext::kProductTitle);
    GtkWidget* box =
        gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s", utf8.c_str());
    gtk_window_set_title(GTK_WINDOW(box), title.c_str());
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
}

std::string OwnFolder() {
    std::wstring self;
    if (!GetModuleFilePath(self)) return {};
    return PathToOs(GetFolderOfPath(self));
}

std::string CurrentFolder() {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::current_path(ec);
    return ec ? std::string("/") : folder.string();
}

void Usage() {
    std::fprintf(stderr, "usage: pressa-open KEYWORD FILE...\nKEYWORD is one of:");
    for (CompressKind kind = pressa::shellext::kFirstKind; kind <= pressa::shellext::kLastKind; ++kind)
        std::fprintf(stderr, " %s", WStringToUtf8(pressa::shellext::GetKeyword(kind)).c_str());
    std::fprintf(stderr, "\n");
}

}  // namespace

int main(int argc, char** argv) {
    using pressa::launcher::LaunchResult;
    if (argc < 3) {
        Usage();
        return 2;
    }
    const std::vector<std::string> files(argv + 2, argv + argc);
    pressa::launcher::LaunchHooks hooks;
    hooks.showMessage = ShowMessage;
    hooks.start = [](const std::vector<std::string>& args) { return pressa::os::SpawnDetached(args); };
    const LaunchResult result = pressa::launcher::LaunchCompressor(
        argv[1], pressa::launcher::FullPaths(files, CurrentFolder()), OwnFolder(), hooks);
    switch (result) {
        case LaunchResult::Started:
            return 0;
        case LaunchResult::BadArguments:
            Usage();
            return 2;
        case LaunchResult::ListNotWritten:
            std::fprintf(stderr, "pressa-open: the selection list could not be written\n");
            return 1;
        case LaunchResult::StartFailed:
            std::fprintf(stderr, "pressa-open: %s could not be started\n", pressa::launcher::kProgramName);
            return 1;
        default:
            return 1;
    }
}
