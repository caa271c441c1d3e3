// Start-up of the program: from its exec to its main window painted on the display, against
// `zenity --info` (a plain GTK dialog) started the same way on the same display, as a ratio
// (goal: at most 1.5). It also counts the program's child processes when its window has
// painted: the web engine runs in processes of its own and must not be started by start-up.
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" build-bench/bench/app/pressa_startup_bench [rounds]
//
// A window counts as painted once the pixel at its centre differs from what it showed when it
// was mapped and is no longer black (an unpainted window reads black on Xvfb).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/summary.h"
#include "platform/os/child_process.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kPressaTitle[] = "砾森图片压缩软件(联运版)";
constexpr char kPeerTitle[] = "PressaStartupPeer";

struct Tool {
    const char* name;
    std::vector<std::string> argv;
    const char* title;
};

std::string WindowTitle(Display* dpy, Window w) {
    Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    Atom netName = XInternAtom(dpy, "_NET_WM_NAME", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(dpy, w, netName, 0, 1024, False, utf8, &type, &format, &items, &after, &data) == Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), items);
        XFree(data);
    }
    if (title.empty()) {
        char* name = nullptr;
        if (XFetchName(dpy, w, &name) && name) {
            title = name;
            XFree(name);
        }
    }
    return title;
}

std::optional<unsigned long> CentrePixel(Display* dpy, Window w) {
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(dpy, w, &attrs) || attrs.map_state != IsViewable) return std::nullopt;
    XImage* image = XGetImage(dpy, w, attrs.width / 2, attrs.height / 2, 1, 1, AllPlanes, ZPixmap);
    if (!image) return std::nullopt;
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
}

// Processes whose parent is `pid`.
std::vector<pid_t> ChildrenOf(pid_t pid) {
    std::vector<pid_t> children;
    DIR* proc = opendir("/proc");
    if (!proc) return children;
    while (dirent* e = readdir(proc)) {
        if (!std::isdigit(static_cast<unsigned char>(e->d_name[0]))) continue;
        std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == pid)
            children.push_back(static_cast<pid_t>(std::atoi(e->d_name)));
    }
    closedir(proc);
    return children;
}

struct Run {
    double paintedMs = -1;
    int children = 0;
};

// Starts the tool, waits for its titled window to be mapped and painted, ends it.
Run StartOnce(Display* dpy, const Tool& tool, char* const* env) {
    Run run;
    pressa::os::ChildSpec spec(tool.argv);
    spec.searchPath = tool.argv[0].find('/') == std::string::npos;
    spec.environment = env;
    spec.fds = {{0, -1}, {1, -1, true}, {2, -1, true}};
    pressa::os::ChildProcess child;
    while (XPending(dpy)) {
        XEvent stale;
        XNextEvent(dpy, &stale);
    }
    const auto start = Clock::now();
    if (child.Start(spec) != 0) return run;
    const auto deadline = start + std::chrono::seconds(30);
    Window window = 0;
    while (!window && Clock::now() < deadline) {
        pollfd p{ConnectionNumber(dpy), POLLIN, 0};
        if (!XPending(dpy)) poll(&p, 1, 20);
        while (XPending(dpy) && !window) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == MapNotify && WindowTitle(dpy, ev.xmap.window) == tool.title) window = ev.xmap.window;
        }
    }
    if (window) {
        std::optional<unsigned long> first = CentrePixel(dpy, window);
        while (Clock::now() < deadline) {
            std::optional<unsigned long> now = CentrePixel(dpy, window);
            if (now && *now != 0 && (!first || *now != *first || *first != 0)) {
                run.paintedMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        // The tool is this process's only child; its own children are what it started.
        for (pid_t started : ChildrenOf(getpid())) run.children += static_cast<int>(ChildrenOf(started).size());
    }
    child.Stop(std::chrono::seconds(2));
    return run;
}

double Median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    const bench::RunFlags flags = bench::TakeRunFlags(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : flags.quick ? 3 : 7;
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "no display: run under xvfb-run\n");
        return 2;
    }
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);

    pressa::test::TempDir dir("pressa-startup-bench");
    std::filesystem::create_directories(dir / "run");
    chmod((dir / "run").c_str(), 0700);
    pressa::test::ChildEnvironment env(
        {"PRESSA_DATA_DIR=" + (dir / "data").string(), "XDG_RUNTIME_DIR=" + (dir / "run").string(), "NO_AT_BRIDGE=1"});
    const bench::Tool pressa{"Pressa", {PRESSA_PROGRAM}, bench::kPressaTitle};
    const bench::Tool zenity{
        "zenity --info", {"zenity", "--info", "--title", bench::kPeerTitle, "--text", "Pressa"}, bench::kPeerTitle};
    if (!pressa::test::RunProgram({"zenity", "--version"}, {pressa::test::Output::Null, pressa::test::Output::Null})
             .Ok()) {
        std::fprintf(stderr, "zenity is missing: bash scripts/install-deps\n");
        return 2;
    }

    std::vector<double> ours, peer;
    int children = 0;
    // One start of each first, not counted: the file system cache and the fonts warm up.
    bench::StartOnce(dpy, pressa, env.get());
    bench::StartOnce(dpy, zenity, env.get());
    for (int i = 0; i < rounds; ++i) {
        bench::Run a = bench::StartOnce(dpy, pressa, env.get());
        bench::Run b = bench::StartOnce(dpy, zenity, env.get());
        if (a.paintedMs < 0 || b.paintedMs < 0) {
            std::fprintf(stderr, "round %d: a window did not paint (Pressa %.1f ms, zenity %.1f ms)\n", i, a.paintedMs,
                         b.paintedMs);
            return 1;
        }
        ours.push_back(a.paintedMs);
        peer.push_back(b.paintedMs);
        children = std::max(children, a.children);
    }
    const double mo = bench::Median(ours), mp = bench::Median(peer);
    std::printf("start to painted window, median of %d rounds\n", rounds);
    std::printf("  Pressa          %8.1f ms\n", mo);
    std::printf("  zenity --info   %8.1f ms\n", mp);
    std::printf("  ratio           %8.2f   (goal <= 1.50)\n", mo / mp);
    std::printf("  Pressa's child processes when painted: %d (the web engine would add its own)\n", children);
    bench::PrintSummary(flags, {"app", "start to painted window", "zenity --info", mo / 1000.0, mp / 1000.0});
    XCloseDisplay(dpy);
    return 0;
}
