// Scrolling the 10,000-row list of the kit's second demo window on the headless host: the
// time of one frame (scroll, then paint the window), against painting the same frame
// without a scroll.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/kit/app.h"
#include "platform/kit/host.h"
#include "platform/kit/listview.h"
#include "tests/platform/kit/demo_list_adapter.h"

namespace {

constexpr int kRows = 10000;

class Demo {
public:
    Demo() {
        app_ = std::make_unique<SOUI::SApplication>(nullptr, nullptr, L"PressaKitListBench", SOUI::HostKind::Headless);
        auto* p = new SOUI::SResProviderFiles;
        p->Init(std::string(PRESSA_SOURCE_DIR) + "/resources/demo");
        app_->AddResProvider(p, L"UIDEF:init");
        p->Release();
        host_ = std::make_unique<SOUI::SHostWnd>(L"LAYOUT:demo_list");
        host_->Create(nullptr);
        lv_ = host_->FindChildByName2<SOUI::SMCListView>(L"lv_files");
        adapter_ = new pressa::test::DemoListAdapter(kRows);
        lv_->SetAdapter(adapter_);
        host_->UpdateLayoutNow();
    }
    ~Demo() {
        host_.reset();
        adapter_->Release();
        app_.reset();
    }
    SOUI::SMCListView* List() const { return lv_; }
    SOUI::SHostWnd* Host() const { return host_.get(); }
    pressa::test::DemoListAdapter* Adapter() const { return adapter_; }

private:
    std::unique_ptr<SOUI::SApplication> app_;
    std::unique_ptr<SOUI::SHostWnd> host_;
    SOUI::SMCListView* lv_ = nullptr;
    pressa::test::DemoListAdapter* adapter_ = nullptr;
};

Demo& TheDemo() {
    static Demo d;
    return d;
}

// One frame per iteration: the list moves by `step` pixels (wrapping at the end), then the
// whole window is painted.
void ScrollFrames(benchmark::State& state, int step) {
    Demo& d = TheDemo();
    SOUI::SMCListView* lv = d.List();
    lv->SetScrollPos(true, 0);
    int range = kRows * 33;
    long long views = d.Adapter()->Views();
    for (auto _ : state) {
        int pos = lv->GetScrollPos(true) + step;
        if (pos + 1000 >= range) pos = 0;
        lv->SetScrollPos(true, pos);
        SOUI::IBitmap* bmp = d.Host()->RenderToBitmap();
        benchmark::DoNotOptimize(bmp);
        bmp->Release();
    }
    state.counters["rows_filled_per_frame"] =
        benchmark::Counter(static_cast<double>(d.Adapter()->Views() - views) / static_cast<double>(state.iterations()));
    state.counters["panels"] = lv->GetShownCount() + lv->GetRecycledCount();
}

void BM_ListRepaintOnly(benchmark::State& state) {
    Demo& d = TheDemo();
    for (auto _ : state) {
        SOUI::IBitmap* bmp = d.Host()->RenderToBitmap();
        benchmark::DoNotOptimize(bmp);
        bmp->Release();
    }
}
BENCHMARK(BM_ListRepaintOnly)->Unit(benchmark::kMillisecond);

// A wheel notch: three rows.
void BM_ListScrollNotchAndRepaint(benchmark::State& state) { ScrollFrames(state, 3 * 33); }
BENCHMARK(BM_ListScrollNotchAndRepaint)->Unit(benchmark::kMillisecond);

// A pixel at a time (a dragged thumb): rows move, none is filled again.
void BM_ListScrollPixelAndRepaint(benchmark::State& state) { ScrollFrames(state, 1); }
BENCHMARK(BM_ListScrollPixelAndRepaint)->Unit(benchmark::kMillisecond);

// A page: every row in view is new.
void BM_ListScrollPageAndRepaint(benchmark::State& state) { ScrollFrames(state, 13 * 33); }
BENCHMARK(BM_ListScrollPageAndRepaint)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
