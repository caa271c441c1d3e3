// Start-up of the program against `zenity --info` (a plain GTK dialog) started the same way:
// each round starts a fresh Xvfb display, warms it with one zenity start that is not counted,
// then starts both tools (in turn first) and takes for each
//   first window   exec until its titled window is mapped,
//   painted        exec until the window's contents last changed before they stood still,
// as medians and ratios (goals: first window <= 1.5, painted <= 2.0). It also reports the
// shared libraries mapped by the program once its window has painted, its child processes
// then (the web engine's would show), and, in runs of their own, the first switch to each
// module page: a click on the page's tile on the home page until the page stood painted
// (goal < 150 ms).
//
//   build-rel/bench/app/pressa_startup_bench [--program PATH] [rounds]   (starts its own Xvfb)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <dirent.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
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
using Ms = std::chrono::duration<double, std::milli>;

constexpr char kPressaTitle[] = "砾森图片压缩软件(联运版)";
constexpr char kPeerTitle[] = "PressaStartupPeer";
// A window's contents count as painted once they have stood still this long.
constexpr auto kSettle = std::chrono::milliseconds(600);
constexpr auto kGiveUp = std::chrono::seconds(30);

struct Tool {
    const char* name;
    std::vector<std::string> argv;
    const char* title;
};

// The home page's tiles, in reading order, with the page each opens.
constexpr const char* kTilePages[] = {"image", "video", "PDF", "GIF", "audio", "Word", "Excel", "PowerPoint"};
constexpr size_t kTileCount = sizeof(kTilePages) / sizeof(kTilePages[0]);
// A tile is a white face of this width (less its border) on the home page's grey.
constexpr int kTileFaceMin = 236, kTileFaceMax = 250;
// Tiles stand in rows at this height and distance (the home page's layout).
constexpr int kTileHeight = 188, kTileInterval = 20;

// A fresh Xvfb display, ended with this object.
class XServer {
public:
    bool Start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        pressa::os::ChildSpec spec({"Xvfb", "-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"});
        spec.fds = {{0, -1}, {1, -1, true}, {2, -1, true}, {3, fds[1]}};
        const int started = server_.Start(spec);
        close(fds[1]);
        std::string number;
        if (started == 0) {
            char c;
            pollfd p{fds[0], POLLIN, 0};
            while (poll(&p, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        }
        close(fds[0]);
        if (number.empty()) return false;
        name_ = ":" + number;
        return true;
    }
    const std::string& Name() const { return name_; }
    ~XServer() { server_.Stop(std::chrono::seconds(2)); }

private:
    pressa::os::ChildProcess server_;
    std::string name_;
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

pid_t WindowPid(Display* dpy, Window w) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    pid_t pid = 0;
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) == Success &&
        data) {
        if (items == 1 && format == 32) pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
    }
    return pid;
}

// The window's pixels, or nothing while it is not viewable.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    bool operator==(const Picture&) const = default;
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    bool Blank() const {
        return std::all_of(pixels.begin(), pixels.end(), [&](uint32_t p) { return p == pixels.front(); });
    }
};

std::optional<Picture> Grab(Display* dpy, Window w) {
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(dpy, w, &attrs) || attrs.map_state != IsViewable) return std::nullopt;
    XImage* image = XGetImage(dpy, w, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap);
    if (!image) return std::nullopt;
    Picture picture;
    picture.width = attrs.width;
    picture.height = attrs.height;
    picture.pixels.resize(static_cast<size_t>(attrs.width) * attrs.height);
    for (int y = 0; y < attrs.height; ++y)
        for (int x = 0; x < attrs.width; ++x)
            picture.pixels[static_cast<size_t>(y) * attrs.width + x] =
                static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
    XDestroyImage(image);
    return picture;
}

// Waits until the window's contents have stood still for kSettle after being unlike
// `unlike` (and not blank); answers when they last changed, or nothing.
std::optional<Clock::time_point> SettledAt(Display* dpy, Window w, const std::optional<Picture>& unlike) {
    const auto deadline = Clock::now() + kGiveUp;
    std::optional<Picture> last;
    Clock::time_point changed = Clock::now();
    while (Clock::now() < deadline) {
        std::optional<Picture> now = Grab(dpy, w);
        const auto at = Clock::now();
        if (now != last) {
            last = std::move(now);
            changed = at;
        } else if (last && !last->Blank() && last != unlike && at - changed >= kSettle) {
            return changed;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::nullopt;
}

// The distinct shared libraries a process has mapped.
int MappedLibraries(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> libraries;
    for (std::string line; std::getline(maps, line);) {
        const size_t slash = line.find('/');
        if (slash == std::string::npos) continue;
        const std::string path = line.substr(slash);
        if (path.find(".so") != std::string::npos) libraries.insert(path);
    }
    return static_cast<int>(libraries.size());
}

// Processes whose parent is `pid`.
int ChildCount(pid_t pid) {
    int count = 0;
    DIR* proc = opendir("/proc");
    if (!proc) return 0;
    while (dirent* e = readdir(proc)) {
        if (!std::isdigit(static_cast<unsigned char>(e->d_name[0]))) continue;
        std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == pid) ++count;
    }
    closedir(proc);
    return count;
}

// The centres of the home page's tiles, in reading order, found by the white rows of a tile's
// width.
std::vector<std::pair<int, int>> FindTiles(const Picture& home) {
    std::map<int, std::vector<int>> columns;  // centre x (in steps of 4 pixels) -> rows
    for (int y = 0; y < home.height; ++y) {
        for (int x = 0; x < home.width;) {
            if (home.At(x, y) != 0xFFFFFF) {
                ++x;
                continue;
            }
            int end = x;
            while (end < home.width && home.At(end, y) == 0xFFFFFF) ++end;
            if (end - x >= kTileFaceMin && end - x <= kTileFaceMax) columns[(x + end) / 8].push_back(y);
            x = end;
        }
    }
    // A column's white rows run from the top tile's top to the bottom tile's bottom, broken
    // only by icons and titles; the tiles stand at the layout's pitch within that span.
    std::vector<std::pair<int, int>> tiles;
    for (const auto& [column, rows] : columns) {
        if (rows.back() - rows.front() < kTileHeight / 2) continue;
        const int count =
            (rows.back() - rows.front() + kTileInterval + kTileHeight / 2) / (kTileHeight + kTileInterval);
        for (int i = 0; i < count; ++i)
            tiles.emplace_back(column * 4, rows.front() + i * (kTileHeight + kTileInterval) + kTileHeight / 2);
    }
    // Reading order: by row of tiles, then from the left.
    std::sort(tiles.begin(), tiles.end(), [](const auto& a, const auto& b) {
        if (std::abs(a.second - b.second) > kTileHeight / 2) return a.second < b.second;
        return a.first < b.first;
    });
    return tiles;
}

struct Run {
    double mappedMs = -1;
    double paintedMs = -1;
    int librariesAtWindow = 0;
    int libraries = 0;
    int children = 0;
    double switchMs = -1;
};

class Session {
public:
    Session(const std::string& display, char* const* env) : env_(env) {
        dpy_ = XOpenDisplay(display.c_str());
        if (dpy_) XSelectInput(dpy_, DefaultRootWindow(dpy_), SubstructureNotifyMask);
    }
    ~Session() {
        if (dpy_) XCloseDisplay(dpy_);
    }
    bool Ok() const { return dpy_ != nullptr; }

    // Starts the tool, waits for its window to be mapped and painted; with `tile` set, then
    // clicks that tile and waits for the page to be painted. Ends the tool.
    Run StartOnce(const Tool& tool, std::optional<size_t> tile = std::nullopt) {
        Run run;
        pressa::os::ChildSpec spec(tool.argv);
        spec.searchPath = tool.argv[0].find('/') == std::string::npos;
        spec.environment = env_;
        spec.fds = {{0, -1}, {1, -1, true}, {2, -1, true}};
        pressa::os::ChildProcess child;
        XSync(dpy_, False);
        while (XPending(dpy_)) {
            XEvent stale;
            XNextEvent(dpy_, &stale);
        }
        const auto start = Clock::now();
        if (child.Start(spec) != 0) return run;
        const Window window = MappedWindow(tool.title, start + kGiveUp);
        if (!window) return run;
        run.mappedMs = Ms(Clock::now() - start).count();
        if (const pid_t pid = WindowPid(dpy_, window)) run.librariesAtWindow = MappedLibraries(pid);
        std::optional<Clock::time_point> painted = SettledAt(dpy_, window, std::nullopt);
        if (!painted) return run;
        run.paintedMs = Ms(*painted - start).count();
        if (const pid_t pid = WindowPid(dpy_, window)) {
            run.libraries = MappedLibraries(pid);
            run.children = ChildCount(pid);
        }
        if (tile) run.switchMs = SwitchTo(window, *tile);
        child.Stop(std::chrono::seconds(2));
        return run;
    }

private:
    Window MappedWindow(const char* title, Clock::time_point deadline) {
        while (Clock::now() < deadline) {
            pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
            if (!XPending(dpy_)) poll(&p, 1, 20);
            while (XPending(dpy_)) {
                XEvent ev;
                XNextEvent(dpy_, &ev);
                if (ev.type == MapNotify && WindowTitle(dpy_, ev.xmap.window) == title) return ev.xmap.window;
            }
        }
        return 0;
    }

    double SwitchTo(Window window, size_t tile) {
        std::optional<Picture> home = Grab(dpy_, window);
        if (!home) return -1;
        const std::vector<std::pair<int, int>> tiles = FindTiles(*home);
        if (tiles.size() != kTileCount) {
            std::fprintf(stderr, "found %zu tiles on the home page, not %zu\n", tiles.size(), kTileCount);
            return -1;
        }
        Window child = 0;
        int rootX = 0, rootY = 0;
        XTranslateCoordinates(dpy_, window, DefaultRootWindow(dpy_), tiles[tile].first, tiles[tile].second, &rootX,
                              &rootY, &child);
        // The pointer rests on the tile first, so that the click, not the hover face, is timed.
        XTestFakeMotionEvent(dpy_, -1, rootX, rootY, CurrentTime);
        XSync(dpy_, False);
        std::optional<Clock::time_point> hovered = SettledAt(dpy_, window, std::nullopt);
        std::optional<Picture> before = Grab(dpy_, window);
        if (!hovered || !before) return -1;
        const auto click = Clock::now();
        XTestFakeButtonEvent(dpy_, 1, True, CurrentTime);
        XTestFakeButtonEvent(dpy_, 1, False, CurrentTime);
        XSync(dpy_, False);
        std::optional<Clock::time_point> shown = SettledAt(dpy_, window, before);
        return shown ? Ms(*shown - click).count() : -1;
    }

    Display* dpy_ = nullptr;
    char* const* env_;
};

bool InPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    for (size_t from = 0; from <= folders.size();) {
        size_t to = folders.find(':', from);
        if (to == std::string::npos) to = folders.size();
        if (access((folders.substr(from, to - from) + "/" + name).c_str(), X_OK) == 0) return true;
        from = to + 1;
    }
    return false;
}

double Median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Series {
    std::vector<double> mapped, painted;
    void Add(const Run& r) {
        mapped.push_back(r.mappedMs);
        painted.push_back(r.paintedMs);
    }
};

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    const bench::RunFlags flags = bench::TakeRunFlags(argc, argv);
    // --program PATH times another build of the program (an earlier one, for a comparison).
    std::string program = PRESSA_PROGRAM;
    if (argc > 2 && std::strcmp(argv[1], "--program") == 0) {
        program = argv[2];
        argv += 2;
        argc -= 2;
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : flags.quick ? 3 : 8;
    const int pageRounds = flags.quick ? 1 : 3;
    if (!bench::InPath("zenity") || !bench::InPath("Xvfb")) {
        std::fprintf(stderr, "zenity or Xvfb is missing: bash scripts/install-deps\n");
        return 2;
    }

    pressa::test::TempDir dir("pressa-startup-bench");
    std::filesystem::create_directories(dir / "run");
    chmod((dir / "run").c_str(), 0700);
    const bench::Tool pressa{"Pressa", {program}, bench::kPressaTitle};
    const bench::Tool zenity{
        "zenity --info", {"zenity", "--info", "--title", bench::kPeerTitle, "--text", "Pressa"}, bench::kPeerTitle};

    // Each round on a display of its own, warmed by one client.
    auto onFreshDisplay = [&](auto&& body) {
        bench::XServer server;
        if (!server.Start()) {
            std::fprintf(stderr, "Xvfb did not start: bash scripts/install-deps\n");
            std::exit(2);
        }
        pressa::test::ChildEnvironment env({"DISPLAY=" + server.Name(), "PRESSA_DATA_DIR=" + (dir / "data").string(),
                                            "XDG_RUNTIME_DIR=" + (dir / "run").string(), "NO_AT_BRIDGE=1"});
        bench::Session session(server.Name(), env.get());
        if (!session.Ok()) {
            std::fprintf(stderr, "cannot open display %s\n", server.Name().c_str());
            std::exit(2);
        }
        session.StartOnce(zenity);
        body(session);
    };

    bench::Series ours, peer;
    int librariesAtWindow = 0, libraries = 0, children = 0;
    for (int i = 0; i < rounds; ++i) {
        onFreshDisplay([&](bench::Session& session) {
            bench::Run a, b;
            if (i % 2 == 0) {
                a = session.StartOnce(pressa);
                b = session.StartOnce(zenity);
            } else {
                b = session.StartOnce(zenity);
                a = session.StartOnce(pressa);
            }
            if (a.paintedMs < 0 || b.paintedMs < 0) {
                std::fprintf(stderr, "round %d: a window did not paint (Pressa %.1f ms, zenity %.1f ms)\n", i,
                             a.paintedMs, b.paintedMs);
                std::exit(1);
            }
            ours.Add(a);
            peer.Add(b);
            libraries = std::max(libraries, a.libraries);
            librariesAtWindow = std::max(librariesAtWindow, a.librariesAtWindow);
            children = std::max(children, a.children);
        });
    }

    std::vector<std::vector<double>> switches(bench::kTileCount);
    for (int i = 0; i < pageRounds; ++i) {
        onFreshDisplay([&](bench::Session& session) {
            for (size_t tile = 0; tile < bench::kTileCount; ++tile)
                switches[tile].push_back(session.StartOnce(pressa, tile).switchMs);
        });
    }

    const double mo = bench::Median(ours.mapped), mp = bench::Median(peer.mapped);
    const double po = bench::Median(ours.painted), pp = bench::Median(peer.painted);
    std::printf("start-up, median of %d rounds, each on a fresh display\n", rounds);
    std::printf("                  first window      painted\n");
    std::printf("  Pressa          %9.1f ms  %9.1f ms\n", mo, po);
    std::printf("  zenity --info   %9.1f ms  %9.1f ms\n", mp, pp);
    std::printf("  ratio           %9.2f     %9.2f      (goals <= 1.50, <= 2.00)\n", mo / mp, po / pp);
    std::printf("  Pressa's shared libraries mapped at its first window: %d, when painted: %d\n", librariesAtWindow,
                libraries);
    std::printf("  Pressa's child processes when painted: %d (the web engine would add its own)\n", children);
    std::printf("first switch to each page, median of %d (goal < 150 ms)\n", pageRounds);
    double slowest = 0;
    for (size_t tile = 0; tile < bench::kTileCount; ++tile) {
        const double m = bench::Median(switches[tile]);
        slowest = std::max(slowest, m < 0 ? 1e9 : m);
        if (m < 0) std::printf("  %-12s  did not show\n", bench::kTilePages[tile]);
        else std::printf("  %-12s %8.1f ms\n", bench::kTilePages[tile], m);
    }
    bench::PrintSummary(flags, {"app", "first window", "zenity --info", mo / 1000.0, mp / 1000.0});
    bench::PrintSummary(flags, {"app", "home page painted", "zenity --info", po / 1000.0, pp / 1000.0});
    return slowest < 1e9 ? 0 : 1;
}
