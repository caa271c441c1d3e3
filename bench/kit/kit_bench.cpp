// Frame costs of the window kit on the headless host: building a 1,000-element window from
// its layout, laying it out again after a resize, and painting a whole frame.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/kit/app.h"
#include "platform/kit/host.h"
#include "platform/kit/winapi.h"

namespace {

// The generated grid has 50 rows of 20 cells.
constexpr int kRows = 50, kCols = 20;  // 1,000 cells

// Builds a vertical box of weighted rows, each a horizontal box of cells. The cells cycle through
// text, button, check and progress by (r + c) % 4, so each row starts one kind later than the row
// above.
std::string MakeLayout() {
    std::string xml =
        R"(<SOUI width="1200" height="800" trCtx="text"><root layout="vbox" colorBkgnd="#F5F6FA" padding="8" interval="2">)";
    for (int r = 0; r < kRows; ++r) {
        xml += R"(<window size="-2,0" weight="1" layout="hbox" interval="2" gravity="center">)";
        for (int c = 0; c < kCols; ++c) {
            switch ((r + c) % 4) {
                case 0:
                    xml += R"(<text size="0,-2" weight="1" colorText="#333333" dotted="1">图片压缩 )" +
                           std::to_string(c) + "</text>";
                    break;
                case 1:
                    xml +=
                        R"(<button size="0,-2" weight="1" colorBkgnd="#017FFF" colorBkgndHover="#3399FF" colorText="#FFFFFF">OK</button>)";
                    break;
                case 2:
                    xml += R"(<check size="0,-1" weight="1" text="项目" checked="1"/>)";
                    break;
                default:
                    xml += R"(<progress size="0,8" weight="1" value="40"/>)";
                    break;
            }
        }
        xml += "</window>";
    }
    xml += "</root></SOUI>";
    return xml;
}

// Writes the layout and its index into a per-process temporary folder and registers it as a file
// resource provider, so LAYOUT:big resolves. The destructor shuts down the application before
// deleting the folder.
class Fixture {
public:
    Fixture() {
        dir_ = std::filesystem::temp_directory_path() / ("pressa-kit-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        std::ofstream(dir_ / "big.xml") << MakeLayout();
        std::ofstream(dir_ / "index.xml")
            << R"(<resource><LAYOUT><file name="big" path="big.xml"/></LAYOUT></resource>)";
        app_ = std::make_unique<SOUI::SApplication>(nullptr, nullptr, L"PressaKitBench", SOUI::HostKind::Headless);
        auto* p = new SOUI::SResProviderFiles;
        p->Init(dir_.string());
        app_->AddResProvider(p);
        // The reference from creation is dropped once the provider has been handed to the
        // application.
        p->Release();
    }
    ~Fixture() {
        app_.reset();
        std::filesystem::remove_all(dir_);
    }

private:
    std::filesystem::path dir_;
    std::unique_ptr<SOUI::SApplication> app_;
};

// Built once on first use and shared by every benchmark. Each benchmark calls Env() before opening
// the layout.
Fixture& Env() {
    static Fixture f;
    return f;
}

// Counts the window itself plus all of its descendants, recursively.
int CountElements(SOUI::SWindow* w) {
    int n = 1;
    for (SOUI::SWindow* c : w->GetChildren()) n += CountElements(c);
    return n;
}

// Each iteration builds and destroys the whole window, so the time covers parsing the layout and
// creating every element.
void BM_CreateFromLayout(benchmark::State& state) {
    Env();
    for (auto _ : state) {
        SOUI::SHostWnd host(L"LAYOUT:big");
        host.Create(nullptr);
        benchmark::DoNotOptimize(host.GetRoot());
        host.DestroyWindow();
    }
}
BENCHMARK(BM_CreateFromLayout)->Unit(benchmark::kMillisecond);

// Each iteration resizes the big window, alternating between two sizes, then lays it out
// and, when asked, paints a frame.
void ResizeLoop(benchmark::State& state, bool paint) {
    Env();
    SOUI::SHostWnd host(L"LAYOUT:big");
    host.Create(nullptr);
    state.counters["elements"] = CountElements(host.GetRoot());
    // Flipping the flag before the move sends the first iteration to 1200x800 and the next to
    // 1000x700. Every iteration is therefore a real size change.
    bool big = false;
    for (auto _ : state) {
        big = !big;
        host.MoveWindow(0, 0, big ? 1200 : 1000, big ? 800 : 700);
        host.UpdateLayoutNow();
        if (paint) host.RenderToBitmap()->Release();
    }
}

void BM_RelayoutOnResize(benchmark::State& state) { ResizeLoop(state, false); }
BENCHMARK(BM_RelayoutOnResize)->Unit(benchmark::kMillisecond);

// The layout is settled once before timing, so the iterations measure painting alone.
void BM_PaintFrame(benchmark::State& state) {
    Env();
    SOUI::SHostWnd host(L"LAYOUT:big");
    host.Create(nullptr);
    host.UpdateLayoutNow();
    for (auto _ : state) {
        SOUI::IBitmap* bmp = host.RenderToBitmap();
        benchmark::DoNotOptimize(bmp);
        bmp->Release();
    }
}
BENCHMARK(BM_PaintFrame)->Unit(benchmark::kMillisecond);

void BM_ResizeLayoutAndPaint(benchmark::State& state) { ResizeLoop(state, true); }
BENCHMARK(BM_ResizeLayoutAndPaint)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
