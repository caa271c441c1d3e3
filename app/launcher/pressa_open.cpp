// pressa-open KEYWORD FILE...: what a file manager's "Open With" entry of one category runs.
// It hands the files to the program through a selection list; the program's own instance
// logic decides whether a running window takes them. It ends once the program has taken the
// command, and fails when the program could not.
#include <fcntl.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/handover/launch_report.h"
#include "app/handover/owned_fd.h"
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

// Our environment with the report descriptor's number.
std::vector<std::string> ChildEnvironment(int reportFd) {
    std::vector<std::string> vars;
    const std::string prefix = std::string(pressa::app::kLaunchReportVariable) + "=";
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, prefix.c_str(), prefix.size()) != 0) vars.emplace_back(*e);
    vars.push_back(prefix + std::to_string(reportFd));
    return vars;
}

// True when the program said it took the command.
bool ReadTaken(int fd) {
    char c = 0;
    ssize_t n;
    do n = read(fd, &c, 1);
    while (n < 0 && errno == EINTR);
    return n == 1 && c == pressa::app::kLaunchReportTaken;
}

// Starts the program and waits until it has taken the command: 0 then, its exit code when it
// ended without, -1 when it did not start.
int StartProgram(const std::vector<std::string>& argv) {
    constexpr int kReportFd = 3;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return -1;
    pressa::app::OwnedFd reading(ends[0]), writing(ends[1]);
    const std::vector<std::string> vars = ChildEnvironment(kReportFd);
    std::vector<char*> environment;
    for (const std::string& v : vars) environment.push_back(const_cast<char*>(v.c_str()));
    environment.push_back(nullptr);
    pressa::os::ChildSpec spec(argv);
    spec.searchPath = false;
    spec.environment = environment.data();
    spec.fds = {{kReportFd, writing.get(), true}};
    pressa::os::ChildProcess child;
    if (child.Start(spec) != 0) return -1;
    writing.reset();

    // The byte, the end of the pipe, or the end of the program (something it started may
    // keep the pipe open), whichever comes first.
    pollfd watched[2] = {{reading.get(), POLLIN, 0}, {child.Pidfd(), POLLIN, 0}};
    while (poll(watched, child.Pidfd() >= 0 ? 2 : 1, -1) < 0 && errno == EINTR) {}
    if (watched[0].revents && ReadTaken(reading.get())) {
        // The first instance runs on after we end; the reaper goes with this process, never
        // killing it.
        std::thread([child = std::move(child)]() mutable { child.Wait(); }).detach();
        return 0;
    }
    child.Wait();
    const int flags = fcntl(reading.get(), F_GETFL);
    if (flags >= 0 && fcntl(reading.get(), F_SETFL, flags | O_NONBLOCK) == 0 && ReadTaken(reading.get())) return 0;
    return child.ExitCode();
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
    hooks.start = StartProgram;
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
        case LaunchResult::NotTaken:
            return 1;
        default:
            return 1;
    }
}
