// Audio tasks on real files: information reads (with and without a pre-conversion), and
// compressions through the media engine into every writable format, the not-smaller rules,
// unique output names, cancels, pre-converted inputs, damaged inputs and the product folder.
// Inputs are tones made with ffmpeg (and the APE encoder) at test time.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/media_probe.h"
#include "modules/audio/ca_folders.h"
#include "modules/audio/ca_task.h"
#include "modules/audio/ca_task_manager.h"
#include "services/global_setting.h"
#include "services/text.h"
#include "tests/engine/media_fixtures.h"
#include "tests/modules/audio/audio_fixtures.h"
#include "tests/modules/audio/audio_task_support.h"
#include "tests/support/temp_dir.h"

using pressa::audio::kCaTaskKindCompress;

namespace {

namespace fs = std::filesystem;
using pressa::audio::GetAudioCacheDir;
using pressa::audio::kAudioFormatMp3;
using pressa::audio::kAudioFormatWav;
using pressa::services::kProductDisplayName;
using pressa::test::AudioReportWindow;
using pressa::test::Gate;
using pressa::test::RunFfmpeg;
using pressa::test::TempDir;

// Converts a path to a wide string through its UTF-8 form, which is the form the manager uses for
// keys and the form report paths are compared in.
std::wstring W(const fs::path& p) { return Utf8ToWString(p.string()); }

// The files directly or below `dir`, as paths relative to it.
std::set<std::string> FilesBelow(const fs::path& dir) {
    // Recurses, keeps only regular files and stores each path relative to `dir`, so an output
    // inside a subfolder shows up as "sub/name" and folders alone never count.
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) out.insert(fs::relative(e.path(), dir).string());
    return out;
}

// Unlike FilesBelow, looks one level deep, lists folders as well as files, and gives an empty set
// when `dir` does not exist.
std::set<std::string> FilesIn(const fs::path& dir) {
    std::set<std::string> out;
    if (!fs::exists(dir)) return out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

std::unique_ptr<MCMediaInfo> Probe(const fs::path& p) {
    MCMediaProbe probe;
    // The caller owns what Open returns; the tests assert it is not null before they read from it.
    return std::unique_ptr<MCMediaInfo>(probe.Open(p.string().c_str()));
}

// Each test gets fresh temporary source and output folders, a report window and a manager; members
// are destroyed in reverse order, so the manager goes before the window and before the folders are
// removed.
class AudioTaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With this flag off, outputs land directly in the chosen folder; the product-folder test
        // turns it on, and TearDown puts it back.
        GlobalSetting::Instance().doneCreatDir = false;
        // By default outputs go to the chosen folder, out_, written with a trailing slash.
        args_.outputType = 1;
        args_.dir = W(out_.path()) + L"/";
    }
    void TearDown() override {
        // Clearing the list also removes any reserved temporary WAV names, as the APE information
        // test shows, so no test leaves files in the cache folder.
        manager_.files.Clear();
        GlobalSetting::Instance().doneCreatDir = true;
    }

    // A sine tone made by ffmpeg; `codec` options follow the input.
    fs::path Tone(const std::string& name, int rate, int channels, double seconds,
                  std::vector<std::string> codec = {}) {
        // std::to_string prints a double with six decimals, so 2 seconds becomes
        // "duration=2.000000".
        return Make(name,
                    "sine=frequency=440:sample_rate=" + std::to_string(rate) + ":duration=" + std::to_string(seconds),
                    channels, std::move(codec));
    }
    // Music-like noise, which lossless coders cannot shrink much.
    fs::path Noise(const std::string& name, double seconds) {
        return Make(name, "anoisesrc=color=pink:amplitude=0.3:sample_rate=44100:duration=" + std::to_string(seconds), 2,
                    {});
    }
    // Builds "-f lavfi -i <source> -ac <channels> <codec options> <output>"; the codec options
    // come after the input, so they apply to the file written.
    fs::path Make(const std::string& name, const std::string& source, int channels, std::vector<std::string> codec) {
        const fs::path p = src_ / name;
        // Names such as "one/title.wav" need their subfolder made first.
        fs::create_directories(p.parent_path());
        std::vector<std::string> args = {"-f", "lavfi", "-i", source, "-ac", std::to_string(channels)};
        args.insert(args.end(), codec.begin(), codec.end());
        args.push_back(p.string());
        // EXPECT rather than ASSERT: the path is returned even when ffmpeg fails, and the test
        // then fails on Load.
        EXPECT_TRUE(RunFfmpeg(args)) << "ffmpeg could not make " << name;
        return p;
    }

    fs::path Ape(const std::string& name) {
        const fs::path ape = pressa::test::MakeNoiseApe(src_.path(), name, 2);
        // MakeNoiseApe returns an empty path when the encoder fails.
        EXPECT_FALSE(ape.empty()) << "the APE encoder failed";
        return ape;
    }

    // Lists the file as the page's loader does; false when its information cannot be read.
    bool Load(const fs::path& p) {
        // The information read runs at once and gives its result; on failure the entry is removed
        // again, so the list holds only readable files.
        manager_.AddFile(W(p));
        if (manager_.RunInfoTask(W(p), window_.hwnd)) return true;
        manager_.RemoveFile(W(p));
        return false;
    }

    // Compresses every listed file and waits for the pool to go idle.
    // A fast task may end before the next one is added, so that the pool goes idle more than
    // once in a run: the run is over once every file has reported and no worker is left.
    void CompressAll() {
        manager_.SetArgs(args_);
        // Reports pile up in window_.finished across runs within one test, so the target is what
        // was already there plus one per listed file.
        const size_t expected = window_.finished.size() + manager_.files.Count();
        manager_.SubmitCompressAll(window_.hwnd);
        ASSERT_TRUE(window_.WaitFinished(expected));
        CTaskPool* pool = manager_.GetPool(kCaTaskKindCompress);
        // A worker can still be busy after its report has been posted; waiting until the pool is
        // not busy keeps the next run from overlapping this one.
        ASSERT_TRUE(pressa::kit::MessageLoop::RunUntil([&] { return !pool->IsBusy(true); }, std::chrono::minutes(5)));
        // Takes any messages still queued, such as idle notices, before the checks.
        pressa::kit::MessageLoop::RunUntilIdle();
    }

    TempDir src_{"pressa-audio-src"};
    TempDir out_{"pressa-audio-out"};
    AudioReportWindow window_;
    CaTaskManager manager_;
    CaConvertArgs args_;
};

// ---- information reads ----------------------------------------------------------------------

TEST_F(AudioTaskTest, InformationReadFillsTheItemOrDropsTheFile) {
    const fs::path wav = Tone("tone.wav", 44100, 2, 2);
    ASSERT_TRUE(Load(wav));
    const CaAudioItem item = manager_.GetFile(W(wav));
    EXPECT_EQ(item.infoLoaded, 1);
    EXPECT_EQ(item.media.path, W(wav));
    EXPECT_EQ(item.media.audio.sampleRate, 44100);
    EXPECT_EQ(item.media.audio.channels, 2);
    EXPECT_EQ(item.media.fileSize, static_cast<int64_t>(fs::file_size(wav)));
    // A tone made with a 2-second duration is expected to show as whole seconds.
    EXPECT_EQ(item.durationText, L"00:00:02");
    EXPECT_FALSE(item.sizeText.empty());

    // Text with an audio extension must be rejected by its content.
    const fs::path text = src_.write("notes.mp3", "not audio at all");
    EXPECT_FALSE(Load(text));
    EXPECT_EQ(manager_.FindFile(W(text)), -1);
    // A file that is not listed has nothing to read into.
    EXPECT_FALSE(manager_.RunInfoTask(W(src_ / "absent.wav"), window_.hwnd));
}

// A noise APE made by the test's encoder; its information comes from a WAV made for it.
TEST_F(AudioTaskTest, InformationOfAnApeComesFromItsWavAndLeavesOnlyTheReservedName) {
    const fs::path ape = Ape("song");
    ASSERT_TRUE(Load(ape));
    const CaAudioItem item = manager_.GetFile(W(ape));
    EXPECT_EQ(item.needsPreconversion, 1);
    EXPECT_EQ(item.media.path, W(ape));
    EXPECT_EQ(item.media.audio.sampleRate, 44100);
    // The size shown is the APE's own, not the size of the WAV it was read through.
    EXPECT_EQ(item.media.fileSize, static_cast<int64_t>(fs::file_size(ape)));
    // The item can also be found by its temporary WAV name, at index 0.
    EXPECT_EQ(manager_.FindFile(item.tempWavPath), 0);
    // The probe's own WAV is gone; the reserved temporary name stays, empty.
    EXPECT_EQ(FilesIn(WStringToUtf8(GetAudioCacheDir())),
              std::set<std::string>{fs::path(WStringToUtf8(item.tempWavPath)).filename().string()});
    // The reserved name keeps its place in the cache folder as a file of zero bytes until the
    // compression writes it.
    EXPECT_EQ(fs::file_size(WStringToUtf8(item.tempWavPath)), 0u);

    // A damaged APE is not listed: its reader fails, so the source is never read instead.
    const std::string bytes = pressa::test::read_file(ape);
    // The first half of a valid APE, so its reader fails partway.
    const fs::path cut = src_.write("cut.ape", bytes.substr(0, bytes.size() / 2));
    EXPECT_FALSE(Load(cut));
    EXPECT_EQ(manager_.FindFile(W(cut)), -1);
    manager_.files.Clear();
    // Once the list is cleared, nothing of the reserved names is left.
    EXPECT_TRUE(FilesIn(WStringToUtf8(GetAudioCacheDir())).empty());
}

// ---- compressions ---------------------------------------------------------------------------

TEST_F(AudioTaskTest, WavToEveryWritableFormat) {
    const fs::path wav = Tone("tone.wav", 44100, 2, 3);
    ASSERT_TRUE(Load(wav));
    const struct {
        int32_t format;
        const char* ext;
        const char* codec;
    } cases[] = {
        {0, "mp3", "mp3"},       {5, "m4a", "aac"},    {6, "m4r", "aac"},    {2, "ogg", "vorbis"}, {3, "flac", "flac"},
        {1, "wav", "pcm_s16le"}, {9, "amr", "amr_nb"}, {10, "wma", "wmav2"}, {4, "mp2", "mp2"},    {8, "ac3", "ac3"},
    };
    // Each case clears both report lists, so CompressAll waits for exactly one report and index 0
    // is this case's report.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ext);
        window_.started.clear();
        window_.finished.clear();
        args_.format = GetAudioFormatInfo(c.format);
        CompressAll();
        ASSERT_EQ(window_.finished.size(), 1u);
        const CaTaskReport& r = window_.finished[0];
        EXPECT_EQ(r.code, 0) << WStringToUtf8(r.text);
        EXPECT_EQ(r.cancelled, 0);
        EXPECT_EQ(r.key, W(wav));
        EXPECT_EQ(window_.started, std::vector<std::wstring>{W(wav)});
        const fs::path out = out_ / (std::string("tone.") + c.ext);
        EXPECT_EQ(r.outputPath, W(out));
        ASSERT_TRUE(fs::exists(out));
        // A 3-second stereo 44.1 kHz WAV must shrink in every format of the table.
        EXPECT_LT(fs::file_size(out), fs::file_size(wav));
        const auto info = Probe(out);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->audio.codecName, c.codec);
        // Format 9 is expected at 8000 Hz mono whatever the source rate.
        if (c.format == 9) {
            EXPECT_EQ(info->audio.sampleRate, 8000);
            EXPECT_EQ(info->audio.channels, 1);
        }
        if (c.format == 6) {
            EXPECT_NE(WStringToUtf8(info->formatName).find("mp4"), std::string::npos);
        }
        // Removing the output keeps out_ holding only the current case's file.
        fs::remove(out);
    }
}

TEST_F(AudioTaskTest, AnOutputThatGrowsIsTheSourceForTheSameFormatAndRefusedForAnother) {
    // 8-bit PCM grows when written as 16-bit WAV; an 8 kbit/s MP3 grows as any WAV.
    const fs::path u8 = Tone("small.wav", 8000, 1, 2, {"-c:a", "pcm_u8"});
    const fs::path mp3 = Tone("speech.mp3", 8000, 1, 2, {"-c:a", "libmp3lame", "-b:a", "8k"});
    ASSERT_TRUE(Load(u8));
    ASSERT_TRUE(Load(mp3));
    args_.format = GetAudioFormatInfo(kAudioFormatWav);
    CompressAll();

    const auto same = window_.FinishedOf(W(u8));
    ASSERT_EQ(same.size(), 1u);
    EXPECT_EQ(same[0].code, 0);
    // Same format as the source and the output is larger: the source is copied byte for byte and
    // the task still succeeds.
    EXPECT_EQ(pressa::test::read_file(WStringToUtf8(same[0].outputPath)), pressa::test::read_file(u8));

    const auto other = window_.FinishedOf(W(mp3));
    ASSERT_EQ(other.size(), 1u);
    // Another format that grows is refused with code -1 and this fixed text, and no file is left
    // behind.
    EXPECT_EQ(other[0].code, -1);
    EXPECT_EQ(other[0].text, L"文件已无压缩空间");
    EXPECT_FALSE(fs::exists(WStringToUtf8(other[0].outputPath)));
    EXPECT_EQ(FilesBelow(out_.path()), std::set<std::string>{"small.wav"});
}

TEST_F(AudioTaskTest, SourcesWithOneTitleGetNumberedNamesAndNothingIsOverwritten) {
    // Two sources in different folders share the title "title".
    ASSERT_TRUE(Load(Tone("one/title.wav", 44100, 1, 1)));
    ASSERT_TRUE(Load(Tone("two/title.wav", 44100, 1, 1)));
    args_.format = GetAudioFormatInfo(kAudioFormatMp3);
    CompressAll();
    ASSERT_EQ(window_.finished.size(), 2u);
    for (const auto& r : window_.finished) EXPECT_EQ(r.code, 0);
    // The second output takes the next free numbered name, so neither overwrites the other.
    EXPECT_EQ(FilesBelow(out_.path()), (std::set<std::string>{"title.mp3", "title_1.mp3"}));

    const std::string first = pressa::test::read_file(out_ / "title.mp3");
    // With only the first source left, "title.mp3" and "title_1.mp3" already exist, so its new
    // output must be "title_2.mp3" and the old file stays unchanged.
    manager_.RemoveFile(W(src_ / "two/title.wav"));
    CompressAll();
    EXPECT_EQ(FilesBelow(out_.path()), (std::set<std::string>{"title.mp3", "title_1.mp3", "title_2.mp3"}));
    EXPECT_EQ(pressa::test::read_file(out_ / "title.mp3"), first);
}

// Holds the conversion at its first progress report until the test lets it go on.
class HoldingSink : public IProgressHandler {
public:
    bool OnReadProgress(const std::wstring&, int64_t, int64_t) override { return true; }
    bool OnConvertProgress(const std::wstring&, int64_t, int64_t) override {
        // exchange makes only the first call block, so later progress calls on the same worker
        // pass straight through.
        if (!held_.exchange(true)) {
            // Runs on the worker thread: it tells the test the conversion has started and then
            // blocks it until `proceed` opens.
            reached.Open();
            proceed.Wait();
        }
        return true;
    }
    void OnMergeFile(int32_t, int32_t, MCConverter*) override {}
    Gate reached;
    Gate proceed;

private:
    std::atomic<bool> held_{false};
};

TEST_F(AudioTaskTest, CancellingARunningTaskReportsOnceAndLeavesNoFile) {
    // The test relies on at least one progress call during the conversion; without one,
    // reached.Wait never returns.
    const fs::path wav = Tone("long.wav", 44100, 2, 30);
    ASSERT_TRUE(Load(wav));
    HoldingSink sink;
    manager_.progressSink = &sink;
    args_.format = GetAudioFormatInfo(kAudioFormatMp3);
    manager_.SetArgs(args_);
    manager_.SubmitCompressAll(window_.hwnd);
    sink.reached.Wait();
    // The cancel is requested while the worker is held inside the conversion, and only then is the
    // worker let go.
    manager_.CancelTask(W(wav));
    sink.proceed.Open();
    ASSERT_TRUE(window_.WaitIdle());

    const auto reports = window_.FinishedOf(W(wav));
    ASSERT_EQ(reports.size(), 1u);
    // Exactly one report, marked cancelled: the task must not report a second time once the
    // conversion returns.
    EXPECT_EQ(reports[0].cancelled, 1);
    EXPECT_EQ(window_.started.size(), 1u);
    EXPECT_TRUE(FilesBelow(out_.path()).empty());
}

TEST_F(AudioTaskTest, APreConvertedInputIsReadFromItsTemporaryWavWhichIsThenGone) {
    const fs::path ape = Ape("album");
    ASSERT_TRUE(Load(ape));
    const CaAudioItem item = manager_.GetFile(W(ape));
    args_.format = GetAudioFormatInfo(kAudioFormatMp3);
    CompressAll();
    ASSERT_EQ(window_.finished.size(), 1u);
    EXPECT_EQ(window_.finished[0].code, 0) << WStringToUtf8(window_.finished[0].text);
    // The engine is started on the temporary WAV, not on the APE itself.
    EXPECT_EQ(window_.started, std::vector<std::wstring>{item.tempWavPath});
    EXPECT_TRUE(fs::exists(out_ / "album.mp3"));
    // After the compression, the temporary WAV and every other file in the cache folder are gone.
    EXPECT_FALSE(fs::exists(WStringToUtf8(item.tempWavPath)));
    EXPECT_TRUE(FilesIn(WStringToUtf8(GetAudioCacheDir())).empty());
}

TEST_F(AudioTaskTest, ADamagedInputFailsTheTaskAndLeavesNoFile) {
    const fs::path ape = Ape("damaged");
    const fs::path wav = Tone("broken.wav", 44100, 2, 1);
    ASSERT_TRUE(Load(ape));
    ASSERT_TRUE(Load(wav));
    const CaAudioItem apeItem = manager_.GetFile(W(ape));
    // Both files are damaged after they were listed: the APE loses its second half, the WAV
    // becomes text. Neither may yield an output.
    const std::string bytes = pressa::test::read_file(ape);
    // Both files are changed after Load has read their information, so the damage shows up only
    // during compression.
    src_.write("damaged.ape", bytes.substr(0, bytes.size() / 2));
    src_.write("broken.wav", std::string(4096, 'x'));
    args_.format = GetAudioFormatInfo(kAudioFormatMp3);
    CompressAll();

    const auto apeReports = window_.FinishedOf(W(ape));
    ASSERT_EQ(apeReports.size(), 1u);
    // The APE fails at its pre-conversion with -1 and never reaches the engine.
    EXPECT_EQ(apeReports[0].code, -1);
    const auto wavReports = window_.FinishedOf(W(wav));
    ASSERT_EQ(wavReports.size(), 1u);
    EXPECT_LT(wavReports[0].code, 0);
    // The WAV reaches the engine, which fails with its own negative code and a message.
    EXPECT_NE(wavReports[0].code, -1) << "the engine's own code";
    EXPECT_FALSE(wavReports[0].text.empty());
    // The APE never reached the engine; the WAV did.
    EXPECT_EQ(window_.started, std::vector<std::wstring>{W(wav)});
    EXPECT_TRUE(FilesBelow(out_.path()).empty());
    // The failed pre-conversion still removes its temporary WAV.
    EXPECT_FALSE(fs::exists(WStringToUtf8(apeItem.tempWavPath)));
}

TEST_F(AudioTaskTest, OutputFolderNextToTheSourceOrChosenWithTheProductFolder) {
    // With this flag on, a folder named for the product is put between the output folder and the
    // file.
    GlobalSetting::Instance().doneCreatDir = true;
    const fs::path wav = Tone("music/a.wav", 44100, 1, 1);
    ASSERT_TRUE(Load(wav));
    args_.format = GetAudioFormatInfo(kAudioFormatMp3);
    // Output type 0 writes next to the source: src/music/<product name>/a.mp3.
    args_.outputType = 0;
    CompressAll();
    const fs::path nextToSource = src_ / "music" / WStringToUtf8(kProductDisplayName) / "a.mp3";
    ASSERT_EQ(window_.finished.size(), 1u);
    EXPECT_EQ(window_.finished[0].outputPath, W(nextToSource));
    EXPECT_TRUE(fs::exists(nextToSource));

    // Output type 1 with a new chosen folder; reports pile up, so this run's report is
    // finished[1].
    args_.outputType = 1;
    args_.dir = W(out_ / "chosen") + L"/";
    CompressAll();
    const fs::path chosen = out_ / "chosen" / WStringToUtf8(kProductDisplayName) / "a.mp3";
    ASSERT_EQ(window_.finished.size(), 2u);
    EXPECT_EQ(window_.finished[1].outputPath, W(chosen));
    EXPECT_TRUE(fs::exists(chosen));
}

}  // namespace
