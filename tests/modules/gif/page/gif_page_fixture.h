/*
 * Opens the GIF compress page for each test and creates the animations it works on. Suite setup
 * calls ffmpeg once for the whole suite and writes small GIFs, one in the top folder and two
 * inside a subfolder. The subfolder also gets a text file that is not an animation. It also writes
 * one large slow GIF and a truncated copy of a small one. Per-test setup checks the shared made
 * flag, opens the page and sends its output to a fresh folder for that test. The helpers drop
 * paths on the page's drop area, list the outputs, capture the source bytes, and read a row cell
 * after refreshing the list.
 */
#pragma once
// The GIF page on the stand-in main window, with animations made once per test program: small
// ones that compress in a moment, a heavy one that takes seconds, and a broken one.
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "modules/gif/page/gif_compress_part.h"
#include "tests/engine/media_fixtures.h"
#include "tests/modules/mission/mission_test_support.h"
#include "tests/modules/mission/page/page_fixture.h"
#include "ui/mc_listview_ex.h"

namespace pressa::test {

class GifPageTest : public MissionPageTest<CGGifCompressPart> {
protected:
    static void SetUpTestSuite() {
        sources = new TempDir("pressa-gif-page-sources");
        std::filesystem::create_directories(*sources / "动画文件夹");
        const char* const names[] = {"开场动画.gif", "表情包.gif", "动画文件夹/加载中.gif", "动画文件夹/图标.gif"};
        for (const char* name : names) {
            auto path = *sources / name;
            // RunFfmpeg comes first in the expression, so every file is still attempted after an
            // earlier failure, and made stays false once any attempt fails.
            made = RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-frames:v", "12", path.string()}) &&
                   made;
            small.push_back(path);
        }
        sources->write("动画文件夹/说明.txt", "not an animation\n");
        heavy = *sources / "长动画.gif";
        made =
            RunFfmpeg({"-f", "lavfi", "-i", "mandelbrot=size=640x480:rate=25", "-frames:v", "150", heavy.string()}) &&
            made;
        std::string whole = read_file(small[0]);
        // Keeping only the first half of a small animation's bytes gives a file that is still
        // named .gif but cannot be read completely; a 1000-byte file would keep 500 bytes.
        broken = sources->write("损坏.gif", whole.substr(0, whole.size() / 2));
    }
    static void TearDownTestSuite() {
        delete sources;
        sources = nullptr;
        small.clear();
    }
    void SetUp() override {
        MissionPageTest::SetUp();
        // Stops the test before the page opens when the suite could not create its animations.
        ASSERT_TRUE(made) << "could not make the animations";
        OpenPage("part_gif", "part_gif_compress");
        // The run tests expect each output directly inside out, with outputType set to 1 and the
        // trailing slash in place.
        page->GetParam().outdir = Utf8ToWString(out.str()) + L"/";
        page->GetParam().outputType = 1;
        page->OnSettingChanged(false);
    }

    void Drop(const std::vector<std::filesystem::path>& paths) { DropPaths(paths, L"win_gif_dropall"); }
    std::vector<std::filesystem::path> Outputs() const {
        std::vector<std::filesystem::path> files;
        for (auto& e : std::filesystem::recursive_directory_iterator(out.path()))
            if (e.is_regular_file()) files.push_back(e.path());
        return files;
    }
    // Captures each file's contents under its path so that a run can be compared with the state
    // before it and shown not to have changed any source.
    std::map<std::string, std::string> SourceBytes() const {
        std::map<std::string, std::string> bytes;
        for (auto& e : std::filesystem::recursive_directory_iterator(sources->path()))
            if (e.is_regular_file()) bytes[e.path().string()] = read_file(e.path());
        return bytes;
    }
    // The adapter is told the data changed and the layout is run before reading, so the row panel
    // shows the item's current state rather than what it last drew.
    std::wstring RowText(int row, const wchar_t* cell) {
        page->GetAdapter()->notifyDataSetChanged();
        host->UpdateLayoutNow();
        auto* list = host->FindChildByName2<SMCListViewEx>(L"lv_gif");
        return list->GetItemPanel(row)->FindChildByName(cell)->GetWindowText();
    }

    // These inline statics are shared by every test in the suite, so each test uses the same
    // source files.
    static inline TempDir* sources = nullptr;
    static inline std::vector<std::filesystem::path> small;
    static inline std::filesystem::path heavy, broken;
    static inline bool made = true;
    // Each test object gets its own output folder, so Outputs counts only what that test wrote.
    TempDir out{"pressa-gif-page-out"};
};

}  // namespace pressa::test
