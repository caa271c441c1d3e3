// The audio page end to end on real files: drops into rows, a run with per-row progress into
// the chosen folder and its result, a stop in the middle and a later start, failures, the
// close and the switch during a run, a window that goes mid-run, and special inputs (SILK,
// APE) converted in the same batch as ordinary music while MIDI and CD track files are refused.
#include <fstream>
#include <map>

#include "engine/media_probe.h"
#include "modules/audio/ca_folders.h"
#include "tests/modules/audio/page/audio_page_fixture.h"

using pressa::audio::GetAudioCacheDir;
using pressa::audio::GetAudioModuleDir;
using pressa::audio::kItemCompressed;
using pressa::audio::kItemInProgress;
using pressa::services::Utf16leToWString;

namespace pressa::test {
namespace {

using Contents = std::map<fs::path, std::string>;

Contents Snapshot(const std::vector<fs::path>& files) {
    Contents c;
    for (const auto& f : files) c[f] = pressa::test::read_file(f);
    return c;
}

// Names of the files in a folder (not below it).
std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> out;
    if (!fs::exists(dir)) return out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file()) out.insert(e.path().filename().string());
    return out;
}

// The duration the media engine reads, -1 when it cannot read the file.
double DurationOf(const fs::path& p) {
    MCMediaProbe probe;
    std::unique_ptr<MCMediaInfo> info(probe.Open(p.string().c_str()));
    return info ? info->duration : -1.0;
}

class AudioPageEndToEnd : public AudioPageTest {
protected:
    // Serves the loop, with the page's progress timer every few milliseconds (the workers'
    // progress wakes no loop), until the test says so.
    bool RunTicking(const std::function<bool()>& done, std::chrono::seconds guard = std::chrono::seconds(180)) {
        const auto end = std::chrono::steady_clock::now() + guard;
        while (std::chrono::steady_clock::now() < end) {
            TestDriver::RunUntilIdle();
            Tick();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Noise files a.wav, b.wav, ... of that length, listed.
    std::vector<fs::path> ListNoise(int count, double seconds) {
        std::vector<fs::path> sources;
        for (int i = 0; i < count; ++i)
            sources.push_back(Noise(std::string(1, static_cast<char>('a' + i)) + ".wav", seconds));
        AddFiles(sources);
        return sources;
    }
    // The start button with one worker, until the first file is under way.
    void StartOneAtATime() {
        CompressPool()->SetWorkerLimit(1);
        ASSERT_TRUE(drv_->Click(L"btn_start"));
        ASSERT_TRUE(RunTicking([&] { return List().GetAt(0).progress > 0; }));
    }
    // The start button and the run to its end; the dialog it ended with, closed.
    SeenDialog RunToEnd() {
        SeenDialog seen;
        AnswerNext(&seen, SDlgErrorResult::kResultClose);
        EXPECT_TRUE(drv_->Click(L"btn_start"));
        EXPECT_TRUE(WaitForRunEnd());
        TestDriver::AnswerNextModal(nullptr);
        return seen;
    }
    int CountState(int32_t state) {
        int n = 0;
        for (size_t i = 0; i < List().Count(); ++i) n += List().GetAt(i).state == state;
        return n;
    }
};

TEST_F(AudioPageEndToEnd, DroppedFilesAndAFolderRunIntoTheChosenFolder) {
    const fs::path a = Noise("a.wav", 40), b = Tone("b.mp3", 10);
    const fs::path c = Noise("album/c.flac", 15), d = Tone("album/disc 2/d.m4a", 8);
    const Contents before = Snapshot({a, b, c, d});
    DropAndLoad({a, b, src_ / "album"});
    ASSERT_EQ(List().Count(), 4u);
    EXPECT_TRUE(main_->lastFailures.empty());
    EXPECT_EQ(Cell(0, L"txt_item_duration")->GetWindowText(), L"00:00:40");

    SeenDialog failureList;
    AnswerNext(&failureList, 2);
    CompressPool()->SetWorkerLimit(1);
    ASSERT_TRUE(drv_->Click(L"btn_start"));
    EXPECT_EQ(Find(L"btn_start")->GetWindowText(), L"停止压缩");
    EXPECT_EQ(Cell(3, L"item_txt_status")->GetWindowText(), L"0 %");

    // Part-way: the running row shows its percentage and the total bar follows.
    bool partway = false;
    ASSERT_TRUE(RunTicking([&] {
        const CaAudioItem first = List().GetAt(0);
        if (first.state == kItemInProgress) {
            const int shown = std::wcstol(Cell(0, L"item_txt_status")->GetWindowText().c_str(), nullptr, 10);
            const int total = page_->proTotalProgress->GetValue();
            partway = shown > 0 && shown < 100 && total > 0 && total <= shown / 4 + 1;
        }
        return partway || !Bll().HasState(CaBllMain::kStateCompressing);
    }));
    EXPECT_TRUE(partway) << "no progress was seen while the first file ran";
    ASSERT_TRUE(WaitForRunEnd());
    // Each finished row moved the total line: it reads the run's end before the timer ticks.
    EXPECT_EQ(Find(L"txtTotalStatus")->GetWindowText(), L"100% 4/4");
    TestDriver::AnswerNextModal(nullptr);
    Tick();

    EXPECT_FALSE(failureList.shown) << "a run without failures showed the failure list";
    ASSERT_EQ(resultBoxes.size(), 1u);
    EXPECT_EQ(resultBoxes[0].title, L"导出成功");
    EXPECT_EQ(Names(out_), (std::set<std::string>{"a.mp3", "b.mp3", "c.mp3", "d.mp3"}));
    for (const auto& [name, seconds] : std::map<std::string, double>{{"a", 40}, {"b", 10}, {"c", 15}, {"d", 8}})
        EXPECT_NEAR(DurationOf(out_ / (name + ".mp3")), seconds, 0.2) << name;
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(Cell(row, L"item_txt_status")->GetWindowText(), L"100 %");
        EXPECT_NE(Cell(row, L"txt_item_result")->GetWindowText(), L" --");
        EXPECT_EQ(Cell(row, L"btn_pause")->GetAttribute(L"skin"), L"list_btn_rerun");
    }
    EXPECT_EQ(Find(L"txtTotalStatus")->GetWindowText(), L"100% 4/4");
    EXPECT_EQ(Find(L"btn_start")->GetWindowText(), L"立即压缩");
    EXPECT_EQ(Snapshot({a, b, c, d}), before) << "a source changed";

    // OK in the result box shows the first output.
    resultBoxAnswer = 1;
    Bll().AddState(CaBllMain::kStateRunActive);
    Bll().runSummary.successCount = 1;
    ::PostMessage(main_->m_hWnd, WM_TASKPOOL_IDLE, 0, reinterpret_cast<LPARAM>(CompressPool()));
    TestDriver::RunUntilIdle();
    EXPECT_EQ(revealed, std::vector<std::wstring>{W(out_ / "a.mp3")});
}

TEST_F(AudioPageEndToEnd, AStopLeavesNoPartialOutputAndALaterStartRunsEveryFileAgain) {
    const std::vector<fs::path> sources = ListNoise(4, 30);
    const Contents before = Snapshot(sources);
    CompressPool()->SetWorkerLimit(1);
    ASSERT_TRUE(drv_->Click(L"btn_start"));
    // Stop once the first file is done and the second is under way.
    ASSERT_TRUE(RunTicking([&] { return List().GetAt(0).state == kItemCompressed && List().GetAt(1).progress > 0; }));
    ASSERT_TRUE(drv_->Click(L"btn_start"));
    ASSERT_TRUE(WaitForRunEnd());
    Tick();

    EXPECT_EQ(Names(out_), std::set<std::string>{"a.mp3"});
    EXPECT_NEAR(DurationOf(out_ / "a.mp3"), 30, 0.2);
    for (int row = 1; row < 4; ++row) {
        EXPECT_EQ(Cell(row, L"item_txt_status")->GetWindowText(), L"待处理");
        EXPECT_EQ(List().GetAt(static_cast<size_t>(row)).progress, 0.0);
    }
    // One compressed, three cancelled: the success box, no failure list.
    ASSERT_EQ(resultBoxes.size(), 1u);
    EXPECT_EQ(Find(L"txtTotalStatus")->GetWindowText(), L"100% 1/1");

    // Every listed file runs again; the earlier output is kept beside the new one.
    CompressPool()->SetWorkerLimit(4);
    ASSERT_TRUE(drv_->Click(L"btn_start"));
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(Names(out_), (std::set<std::string>{"a.mp3", "a_1.mp3", "b.mp3", "c.mp3", "d.mp3"}));
    for (const auto& name : Names(out_)) EXPECT_NEAR(DurationOf(out_ / name), 30, 0.2) << name;
    EXPECT_EQ(resultBoxes.size(), 2u);
    EXPECT_EQ(Snapshot(sources), before);
}

TEST_F(AudioPageEndToEnd, FailuresAreListedWhetherOrNotOthersSucceeded) {
    const fs::path a = Tone("a.wav", 2), gone = Tone("gone.wav", 2);
    AddFiles({a, gone});
    fs::remove(gone);
    const SeenDialog seen = RunToEnd();
    ASSERT_TRUE(seen.errorList);
    EXPECT_EQ(seen.mode, 2);
    EXPECT_EQ(seen.message, L"导出完成！成功1个，失败1个，失败原因如下");
    EXPECT_EQ(seen.lines, (std::vector<std::wstring>{L"文件压缩失败", L"1. " + W(gone)}));
    EXPECT_TRUE(resultBoxes.empty());
    EXPECT_EQ(Cell(1, L"item_txt_status")->GetWindowText(), L"失败");
    EXPECT_FALSE(Cell(1, L"winStatus")->GetToolTipText().empty());
    EXPECT_EQ(Names(out_), std::set<std::string>{"a.mp3"});

    // Nothing succeeded.
    List().RemoveAt(0);
    const SeenDialog only = RunToEnd();
    ASSERT_TRUE(only.errorList);
    EXPECT_EQ(only.mode, 1);
    EXPECT_EQ(only.message, L"导出失败，失败原因如下");
}

TEST_F(AudioPageEndToEnd, ClosingDuringARunAsksOnceThenStopsAndClosesWithNothingLost) {
    const std::vector<fs::path> sources = ListNoise(3, 30);
    const Contents before = Snapshot(sources);
    Bll().settings.current.typeCompressLevel = 2;
    StartOneAtATime();

    // Leaving is refused and the run goes on.
    SeenDialog busy;
    AnswerNext(&busy, 1);
    EXPECT_FALSE(page_->ConfirmSwitch(L"视频压缩"));
    EXPECT_TRUE(busy.shown);
    EXPECT_TRUE(Bll().IsRunActive());

    SeenDialog question;
    AnswerNext(&question, SDlgTipChina::kResultOk);
    ::PostMessage(main_->m_hWnd, WM_CLOSE, 0, 0);
    ASSERT_TRUE(TestDriver::RunUntil([&] { return main_->destroyedByClose; }, std::chrono::minutes(2)));
    EXPECT_EQ(main_->closeQuestions, 1);
    EXPECT_EQ(main_->closeRequests, 2);
    EXPECT_EQ(main_->maskShows, 1);
    EXPECT_EQ(main_->maskDepth, 0);
    EXPECT_TRUE(page_->readyToClose);
    EXPECT_EQ(List().Count(), 0u);
    // Whatever finished is whole; nothing half-written is left.
    for (const auto& name : Names(out_)) EXPECT_NEAR(DurationOf(out_ / name), 30, 0.2) << name;
    EXPECT_EQ(Snapshot(sources), before);
    // The settings were saved on the way out.
    const std::string ini = pressa::test::read_file(WStringToUtf8(GetAudioModuleDir()) + "convert_params.ini");
    EXPECT_NE(Utf16leToWString(ini).find(L"type_compress_level=2"), std::wstring::npos);
}

TEST_F(AudioPageEndToEnd, AWindowThatGoesMidRunFreesEveryReportAndLeavesNoPartialOutput) {
    const std::vector<fs::path> sources = ListNoise(3, 30);
    const Contents before = Snapshot(sources);
    StartOneAtATime();
    // The program goes without the close procedure: the reports still on their way are freed
    // with the window (the sanitizer checks), and the cancelled outputs are deleted.
    ClosePage();
    for (const auto& name : Names(out_)) EXPECT_NEAR(DurationOf(out_ / name), 30, 0.2) << name;
    EXPECT_EQ(Snapshot(sources), before);
    // Reports posted to a window that is gone are freed at once.
    auto* report = new CaTaskReport;
    EXPECT_FALSE(
        pressa::kit::PostMessageOwned(nullptr, WM_AUDIO_TASK_FINISHED, reinterpret_cast<WPARAM>(report), 0,
                                      [](UINT, WPARAM w, LPARAM) { delete reinterpret_cast<CaTaskReport*>(w); }));
    OpenPage();
}

TEST_F(AudioPageEndToEnd, SilkAndApeRunInTheBatchWhileMidiAndCdTracksAreRefused) {
    const fs::path voice = Silk("voice.mp3");
    const fs::path ape = Ape("song");
    const fs::path midi = dir_.write("src/tune.mid", pressa::test::MakeMidi({{0, 60, 480}, {0, 64, 480}}));
    std::string cda("RIFF\x24\0\0\0CDDAfmt \x18\0\0\0\x01\0\x01\0", 24);
    cda += std::string(20, '\0');
    const fs::path track = dir_.write("src/Track01.cda", cda);
    const fs::path wav = Tone("plain.wav", 3), flac = Noise("music.flac", 3);
    const Contents before = Snapshot({voice, ape, midi, track, wav, flac});

    DropAndLoad({voice, ape, midi, track, wav, flac});
    ASSERT_EQ(List().Count(), 4u);
    EXPECT_EQ(main_->lastFailures.size(), 1u);
    EXPECT_EQ(main_->lastFailures[L"不支持该文件格式"], (std::vector<std::wstring>{W(midi), W(track)}));
    EXPECT_EQ(List().GetByKey(W(voice)).durationText, L"00:00:02");
    EXPECT_EQ(List().GetByKey(W(ape)).durationText, L"00:00:02");

    // The smallest setting: the voice file shrinks too.
    Bll().settings.current.typeCompressLevel = 2;
    ASSERT_TRUE(drv_->Click(L"btn_start"));
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(CountState(kItemCompressed), 4);

    ASSERT_EQ(resultBoxes.size(), 1u);
    EXPECT_EQ(Names(out_), (std::set<std::string>{"voice.mp3", "song.mp3", "plain.mp3", "music.mp3"}));
    EXPECT_NEAR(DurationOf(out_ / "voice.mp3"), 2, 0.2);
    EXPECT_NEAR(DurationOf(out_ / "song.mp3"), 2, 0.2);
    EXPECT_NEAR(DurationOf(out_ / "plain.mp3"), 3, 0.2);
    EXPECT_NEAR(DurationOf(out_ / "music.mp3"), 3, 0.2);
    // The temporary WAVs of the readers are gone.
    EXPECT_TRUE(Names(WStringToUtf8(GetAudioCacheDir())).empty());
    EXPECT_EQ(Snapshot({voice, ape, midi, track, wav, flac}), before);
}

}  // namespace
}  // namespace pressa::test
