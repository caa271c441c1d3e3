#pragma once
// The video page on the stand-in main window, with short clips made once per test program.
#include <filesystem>
#include <string>
#include <vector>

#include "modules/video/page/video_compress_part.h"
#include "platform/kit/controls.h"
#include "tests/engine/media_fixtures.h"
#include "tests/modules/mission/mission_test_support.h"
#include "tests/modules/mission/page/page_fixture.h"
#include "ui/mc_listview_ex.h"

namespace pressa::test {

class VideoPageTest : public MissionPageTest<CVVideoCompressPart> {
protected:
    // The folder is held by a raw pointer so it outlives single tests; TearDownTestSuite deletes
    // it.
    static void SetUpTestSuite() {
        sources = new TempDir("pressa-video-page-sources");
        std::filesystem::create_directories(*sources / "素材");
        auto clip = [](const std::filesystem::path& path, const std::string& graph, const std::string& audioRate,
                       const std::string& codec) {
            // Each clip has a 2-second test-pattern video at 2 Mbit/s in yuv420p plus a 440 Hz
            // tone at 48 kHz. The mpeg4 clip takes MP3 audio, the others AAC.
            return RunFfmpeg({"-f",       "lavfi",   "-t",         "2",
                              "-i",       graph,     "-f",         "lavfi",
                              "-t",       "2",       "-i",         "sine=frequency=440:sample_rate=48000",
                              "-c:v",     codec,     "-b:v",       "2M",
                              "-pix_fmt", "yuv420p", "-c:a",       codec == "mpeg4" ? "libmp3lame" : "aac",
                              "-b:a",     audioRate, path.string()});
        };
        loud = *sources / "年会开场.mp4";
        quiet = *sources / "客户访谈.MOV";
        old = *sources / "素材/培训课程.avi";
        // The && chain stops at the first failed call, leaving the later clips unmade and `made`
        // false.
        made = clip(loud, "testsrc2=size=320x240:rate=30", "320k", "libx264") &&
               clip(quiet, "testsrc=size=320x240:rate=25", "96k", "libx264") &&
               clip(old, "testsrc2=size=320x240:rate=25", "128k", "mpeg4");
        longClip = *sources / "长片.mkv";
        // The 12-second 640x480 clip, with no audio, runs long enough for a test to act while it
        // converts.
        made = made && RunFfmpeg({"-f", "lavfi", "-t", "12", "-i", "testsrc2=size=640x480:rate=30", "-c:v", "libx264",
                                  "-preset", "ultrafast", "-b:v", "4M", "-pix_fmt", "yuv420p", longClip.string()});
        // Outputs beside this one cannot be made: a file holds the product sub-folder's name.
        std::filesystem::create_directories(*sources / "受阻");
        blocked = *sources / "受阻/片段.mp4";
        std::filesystem::copy_file(loud, blocked);
        sources->write("受阻/砾森图片压缩软件(联运版)", "in the way\n");
        // This has a video extension but text content, and the .png beside it is another non-video
        // file for drops of a folder.
        notes = sources->write("素材/说明.mp4", "notes, not a video\n");
        sources->write("素材/封面.png", "not a video either\n");
    }
    static void TearDownTestSuite() {
        delete sources;
        sources = nullptr;
    }
    void SetUp() override {
        MissionPageTest::SetUp();
        ASSERT_TRUE(made) << "could not make the clips";
        if (before) before();
        OpenPage("part_video", "part_video_compress");
        page->GetParam().outdir = Utf8ToWString(out.str()) + L"/";
        page->GetParam().outputType = 1;
        page->OnSettingChanged(false);
    }

    void Drop(const std::vector<std::filesystem::path>& paths) { DropPaths(paths, L"winVideoDropall"); }
    // The adapter refresh and layout pass come first so the row panel reflects the item's current
    // state.
    SOUI::SWindow* RowCell(int row, const wchar_t* cell) {
        page->GetAdapter()->notifyDataSetChanged();
        host->UpdateLayoutNow();
        auto* list = host->FindChildByName2<SMCListViewEx>(L"lv_video");
        return list->GetItemPanel(row)->FindChildByName(cell);
    }
    SOUI::SSliderBar* Slider() { return host->FindChildByName2<SOUI::SSliderBar>(L"video_slider"); }
    // The left button let go over the slider after it was moved to `pos`.
    void ReleaseSliderAt(int pos) {
        SOUI::SSliderBar* slider = Slider();
        // The pressed state is set before the move and cleared after, so the page sees the change
        // end with a release.
        slider->ModifyState(SOUI::WndState_PushDown, 0);
        slider->SetValue(pos);
        slider->ModifyState(0, SOUI::WndState_PushDown);
    }
    std::vector<std::filesystem::path> Outputs() const {
        std::vector<std::filesystem::path> files;
        // Output can land in sub-folders, so the walk is recursive, and only regular files are
        // counted.
        for (auto& e : std::filesystem::recursive_directory_iterator(out.path()))
            if (e.is_regular_file()) files.push_back(e.path());
        return files;
    }

    static inline TempDir* sources = nullptr;
    static inline std::filesystem::path loud, quiet, old, notes, longClip, blocked;
    static inline bool made = false;
    // Runs before the page is built (a settings file to start from).
    std::function<void()> before;
    // A per-test member, so each test starts with an empty output folder.
    TempDir out{"pressa-video-page-out"};
};

}  // namespace pressa::test
