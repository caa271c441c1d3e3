// The file list (SMCListViewEx under a weighted header) on the headless host with 10,000 and
// with 100,000 rows: building the window and its list, the first paint, one frame of
// scrolling (scroll, then paint the whole window) with small, page and random jumps, the same
// frames with every row selected, and memory. Each row count runs in a child process of its
// own, so that its peak resident set is its own. There is no peer tool for a list view: the
// figures are absolute, and the per-frame ratio between the two row counts shows whether a
// frame's cost grows with the list (it should stay near 1).
//
//   pressa_listview_bench [frames]        (default 400 frames per pattern, best of 3 rounds)
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/summary.h"
#include "platform/kit/app.h"
#include "platform/kit/host.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/list_rows.h"
#include "tests/ui/ui_resources.h"
#include "ui/ctrl_header_ctrl.h"
#include "ui/mc_listview_ex.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

const char* kLayout = R"(<SOUI name="list_bench" width="980" height="620">
 <root layout="vbox" colorBkgnd="#F4F6FA" padding="20,16,20,18">
  <mclistviewex name="lv" size="-2,-2" headerHeight="38" canSwapItem="0" hscrollshow="0" sbSkin="gs_scrollbar"
                dividerSize="1" dividerSkin="gs_list_divider" colorBkgnd="#FFFFFF">
   <ctrlheader name="hdr" matchParent="1" dividerSkin="gs_list_divider" sortHeader="0" align="left" padding="16,0,8,0">
    <items>
     <item width="330" weight="1">文件名称</item><item width="120">原文件大小</item>
     <item width="120">压缩后大小</item><item width="210">状态</item>
    </items>
   </ctrlheader>
   <template itemHeight="46" colorHover="#F6F9FF" colorSelected="#E8F0FF">
    <window name="col0">
     <text name="txt_ext" pos="16,|0" size="34,20" offset="0,-0.5"/>
     <text name="txt_name" pos="[12,0,-12,-0" dotted="1"/>
    </window>
    <window name="col1"><text name="txt_size" pos="16,0,-8,-0"/></window>
    <window name="col2"><text name="txt_zip" pos="16,0,-8,-0"/></window>
    <window name="col3" layout="hbox" gravity="center" padding="16,0,12,0" interval="10">
     <progress name="prog" size="110,6"/>
     <text name="txt_state" size="-1,-2"/>
    </window>
   </template>
  </mclistviewex>
 </root>
</SOUI>)";

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The heap in use now, in KiB: what the program holds, without the allocator's slack.
long HeapKb() {
    struct mallinfo2 mi = mallinfo2();
    return static_cast<long>((mi.uordblks + mi.hblkhd) / 1024);
}

void Paint(SOUI::SHostWnd& host) { host.RenderToBitmap()->Release(); }

// Milliseconds per frame, the best of three rounds: each frame moves the list to the next
// position, then paints.
double Frames(SOUI::SHostWnd& host, SMCListViewEx* lv, const std::vector<int>& positions) {
    double best = 0;
    for (int round = 0; round < 3; ++round) {
        auto t0 = Clock::now();
        for (int pos : positions) {
            lv->SetScrollPos(true, pos);
            Paint(host);
        }
        double ms = Ms(Clock::now() - t0) / static_cast<double>(positions.size());
        best = round == 0 ? ms : std::min(best, ms);
    }
    return best;
}

// One row count, in this process: prints "key value" lines for the parent.
int RunChild(int rows, int frames) {
    setenv("NO_AT_BRIDGE", "1", 1);
    SOUI::SLayoutSize::setDefUnit(SOUI::SLayoutSize::dp);
    pressa::test::TempDir dir("pressa-list-bench");
    dir.write("layout/list.xml", kLayout);
    dir.write("index.xml", R"(<resource><LAYOUT><file name="list_bench" path="layout/list.xml"/></LAYOUT></resource>)");
    auto app = std::make_unique<SOUI::SApplication>(nullptr, nullptr, L"PressaListBench", SOUI::HostKind::Headless);
    app->RegisterWindowClass<SMCListViewEx>();
    app->RegisterWindowClass<SCtrlHeaderCtrl>();
    if (!pressa::test::AddResourceFolder(*app, std::string(PRESSA_SOURCE_DIR) + "/resources") ||
        !pressa::test::AddResourceFolder(*app, dir.str()) || !pressa::test::LoadGlobalDefs(*app))
        return 1;

    long baseKb = HeapKb();
    auto* adapter = new pressa::test::FileRows(rows);
    long dataKb = HeapKb();

    auto t0 = Clock::now();
    auto host = std::make_unique<SOUI::SHostWnd>(L"LAYOUT:list_bench");
    host->Create(nullptr);
    auto* lv = host->FindChildByName2<SMCListViewEx>(L"lv");
    if (!lv || !lv->SetAdapter(adapter)) return 1;
    host->UpdateLayoutNow();
    double buildMs = Ms(Clock::now() - t0);
    t0 = Clock::now();
    Paint(*host);
    double firstPaintMs = Ms(Clock::now() - t0);

    int line = lv->GetItemLocator()->GetItemHeight(0) + lv->GetItemLocator()->GetDividerSize();
    int range = lv->GetItemLocator()->GetTotalHeight() - lv->GetClientRect().Height();
    std::vector<int> notch, page, random;
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> anywhere(0, range);
    for (int i = 0; i < frames; ++i) {
        notch.push_back((i * 3 * line) % range);  // a wheel notch: three rows
        page.push_back((i * 12 * line) % range);  // a page: every row in view is new
        random.push_back(anywhere(rng));          // the thumb dragged anywhere
    }
    Frames(*host, lv, notch);  // warm up: every panel made once
    long viewKb = HeapKb();
    double notchMs = Frames(*host, lv, notch);
    double pageMs = Frames(*host, lv, page);
    double randomMs = Frames(*host, lv, random);

    long beforeSelKb = HeapKb();
    t0 = Clock::now();
    adapter->SetAnchorSel(0);
    adapter->SelectRangeFromAnchor(rows - 1);
    Paint(*host);
    double selectAllMs = Ms(Clock::now() - t0);
    long selKb = HeapKb() - beforeSelKb;
    double selectedPageMs = Frames(*host, lv, page);

    std::printf("build_ms %.3f\nfirst_paint_ms %.3f\nnotch_ms %.4f\npage_ms %.4f\nrandom_ms %.4f\n", buildMs,
                firstPaintMs, notchMs, pageMs, randomMs);
    std::printf("select_all_ms %.3f\nselected_page_ms %.4f\n", selectAllMs, selectedPageMs);
    std::printf("data_kb %ld\nview_kb %ld\nselection_kb %ld\npanels %d\n", dataKb - baseKb, viewKb - dataKb, selKb,
                lv->GetPanelsCreated());
    host->DestroyWindow();
    host.reset();
    adapter->Release();
    return 0;
}

struct Result {
    int rows = 0;
    std::vector<std::pair<std::string, double>> values;
    long peakKb = 0;
    double Get(const std::string& key) const {
        for (const auto& [k, v] : values)
            if (k == key) return v;
        return 0;
    }
};

bool RunRows(const char* self, int rows, int frames, Result& r) {
    pressa::test::RunOptions opts;
    opts.out = pressa::test::Output::Captured;
    pressa::test::ProgramRun run =
        pressa::test::RunProgram({self, "--rows", std::to_string(rows), std::to_string(frames)}, opts);
    if (!run.Ok()) {
        std::fprintf(stderr, "the %d-row run failed (%d)\n", rows, run.exitCode);
        return false;
    }
    r.rows = rows;
    r.peakKb = run.usage.ru_maxrss;
    size_t at = 0;
    while (at < run.out.size()) {
        size_t end = run.out.find('\n', at);
        if (end == std::string::npos) end = run.out.size();
        std::string line = run.out.substr(at, end - at);
        size_t sp = line.find(' ');
        if (sp != std::string::npos) r.values.emplace_back(line.substr(0, sp), std::atof(line.c_str() + sp + 1));
        at = end + 1;
    }
    return true;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "--rows")
        return bench::RunChild(std::atoi(argv[2]), argc >= 4 ? std::max(10, std::atoi(argv[3])) : 400);
    const bench::RunFlags flags = bench::TakeRunFlags(argc, argv);
    int frames = argc >= 2 ? std::max(10, std::atoi(argv[1])) : flags.quick ? 100 : 400;
    std::vector<bench::Result> results(2);
    const int counts[] = {10'000, 100'000};
    for (int i = 0; i < 2; ++i)
        if (!bench::RunRows("/proc/self/exe", counts[i], frames, results[static_cast<size_t>(i)])) return 1;
    const bench::Result &a = results[0], &b = results[1];
    struct Line {
        const char* label;
        const char* key;
        bool perFrame;
    };
    const Line lines[] = {
        {"build window + list (ms)", "build_ms", false},
        {"first paint (ms)", "first_paint_ms", false},
        {"frame: wheel notch, scroll + paint (ms)", "notch_ms", true},
        {"frame: page, scroll + paint (ms)", "page_ms", true},
        {"frame: random jump, scroll + paint (ms)", "random_ms", true},
        {"select every row + paint (ms)", "select_all_ms", false},
        {"frame: page, every row selected (ms)", "selected_page_ms", true},
        {"heap: the adapter's rows (KiB)", "data_kb", false},
        {"heap: window and list view, painted (KiB)", "view_kb", false},
        {"heap: selection of every row (KiB)", "selection_kb", false},
        {"row panels made", "panels", false},
    };
    std::printf("%-44s %12s %12s %10s\n", "", "10,000 rows", "100,000 rows", "ratio");
    for (const Line& l : lines) {
        double x = a.Get(l.key), y = b.Get(l.key);
        std::printf("%-44s %12.3f %12.3f %9.2f%s\n", l.label, x, y, x > 0 ? y / x : 0.0, l.perFrame ? " *" : "");
    }
    std::printf("%-44s %12ld %12ld %9.2f\n", "peak resident set (KiB)", a.peakKb, b.peakKb,
                a.peakKb > 0 ? static_cast<double>(b.peakKb) / static_cast<double>(a.peakKb) : 0.0);
    std::printf("* per frame: should stay near 1 as the list grows\n");
    // No peer tool draws this list: the list at 10,000 rows is the yardstick of the list at
    // 100,000, so the ratios show what a tenfold list costs.
    bench::PrintSummary(flags, {"ui", "list page frame at 100,000 rows", "the same at 10,000 rows",
                                b.Get("page_ms") / 1000.0, a.Get("page_ms") / 1000.0, -1,
                                a.peakKb > 0 ? static_cast<double>(b.peakKb) / static_cast<double>(a.peakKb) : -1});
    return 0;
}
