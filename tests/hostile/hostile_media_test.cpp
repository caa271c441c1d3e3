// Hostile media through the video controller and the audio task manager, the way their pages
// run them: files the probe refuses are also run as if they had changed after intake. Every
// file ends in a playable result or a failure with a text and no output; no source changes; a
// playlist opens no other file and no connection.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/media_probe.h"
#include "modules/audio/ca_task_manager.h"
#include "modules/video/video_controller.h"
#include "services/text.h"
#include "tests/hostile/controller_harness.h"
#include "tests/hostile/hostile_support.h"
#include "tests/modules/audio/audio_task_support.h"
#include "tests/modules/video/video_fixtures.h"

using pressa::audio::kAudioFormatMp3;
using pressa::mission::SetVideoOutputFormatTest;
using pressa::video::kVideoModeSpeed;
using pressa::video::kVideoOutputMp4;

using pressa::mission::FinishState;

namespace {

namespace fs = std::filesystem;
using pressa::test::FileBytes;
using pressa::test::FsPath;
using pressa::test::ItemPtr;
using pressa::test::RunFfmpeg;
using pressa::test::WidePath;

// ---- what a playlist must not reach ---------------------------------------------------------

// Files opened or read in a folder, seen through inotify.
class AccessWatch {
public:
    explicit AccessWatch(const fs::path& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0) inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_ACCESS);
    }
    ~AccessWatch() {
        if (fd_ >= 0) close(fd_);
    }
    AccessWatch(const AccessWatch&) = delete;
    AccessWatch& operator=(const AccessWatch&) = delete;

    bool Valid() const { return fd_ >= 0; }
    // The names of the files touched since the last call.
    std::vector<std::string> Touched() {
        std::vector<std::string> names;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0) names.emplace_back(event->name);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return names;
    }

private:
    int fd_;
};

// A TCP port on the loopback that counts the connections made to it (and closes them at once,
// so that a client that connects gets an answer and does not hang the test).
class CountingPort {
public:
    CountingPort() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 8) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            while (!stop_.load()) {
                pollfd p{fd_, POLLIN, 0};
                if (poll(&p, 1, 50) <= 0) continue;
                const int peer = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (peer < 0) continue;
                ++connections_;
                close(peer);
            }
        });
    }
    ~CountingPort() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) close(fd_);
    }
    CountingPort(const CountingPort&) = delete;
    CountingPort& operator=(const CountingPort&) = delete;

    int Port() const { return port_; }
    int Connections() const { return connections_.load(); }

private:
    int fd_;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

// ---- the files ------------------------------------------------------------------------------

std::string Be32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string Le32(uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

// Overwrites `bytes` at `offset` from the data of every box of the type (just after its type).
std::string PatchBoxes(std::string file, const std::string& type, size_t offset, const std::string& bytes) {
    for (size_t at = file.find(type); at != std::string::npos; at = file.find(type, at + 4))
        if (at + 4 + offset + bytes.size() <= file.size()) file.replace(at + 4 + offset, bytes.size(), bytes);
    return file;
}

struct HostileMediaFiles {
    fs::path elsewhere;  // what the playlists point at
    fs::path playlistText;
    std::map<std::string, fs::path> video;  // name -> file, in the video suite's folder
    fs::path clip, wav;
    int port = 0;

    bool Make(const pressa::test::TempDir& dir) {
        elsewhere = dir / "elsewhere";
        fs::create_directories(elsewhere);
        clip = dir / "clip.mp4";
        const fs::path fast = dir / "fast.mp4";
        const std::vector<std::string> av = {"-f",   "lavfi",   "-i",       "testsrc2=size=160x120:rate=10:duration=1",
                                             "-f",   "lavfi",   "-i",       "sine=frequency=440:duration=1",
                                             "-c:v", "libx264", "-preset",  "ultrafast",
                                             "-c:a", "aac",     "-pix_fmt", "yuv420p"};
        auto with = [&](std::vector<std::string> args, std::vector<std::string> more) {
            args.insert(args.end(), more.begin(), more.end());
            return args;
        };
        wav = dir / "tone.wav";
        bool ok = RunFfmpeg(with(av, {clip.string()})) &&
                  RunFfmpeg(with(av, {"-movflags", "+faststart", fast.string()})) &&
                  RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=5:duration=1", "-c:v", "libx264", "-f",
                             "mpegts", (elsewhere / "seg.ts").string()}) &&
                  RunFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=1", "-ac", "1",
                             "-fflags", "+bitexact", "-flags:a", "+bitexact", wav.string()});
        fs::copy_file(elsewhere / "seg.ts", elsewhere / "seg2.ts");
        // An audio stream without a single sample, beside a picture.
        const fs::path picture = dir / "picture.mkv";
        const fs::path silence = dir / "silence.wav";
        ok = ok &&
             RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=10:duration=1", "-c:v", "libx264",
                        picture.string()}) &&
             RunFfmpeg({"-f", "lavfi", "-i", "anullsrc=r=44100:cl=stereo", "-t", "0", silence.string()}) &&
             RunFfmpeg({"-i", picture.string(), "-i", silence.string(), "-map", "0:v", "-map", "1:a", "-c:v", "copy",
                        "-c:a", "aac", (dir / "silent-track.mkv").string()});
        if (!ok) return false;
        video["silent-track.mkv"] = dir / "silent-track.mkv";
        fs::remove(picture);
        fs::remove(silence);

        // The index at the end is cut away.
        const std::string whole = FileBytes(clip);
        video["no-index.mp4"] = dir.write("no-index.mp4", whole.substr(0, whole.size() / 2));
        // Indexes whose counts and sizes claim far more than the file holds.
        const std::string indexed = FileBytes(fast);
        fs::remove(fast);
        const struct {
            const char* name;
            const char* box;
            size_t offset;
            std::string bytes;
        } lies[] = {
            {"moov-size.mp4", "moov", 0, ""},  // the box's own size, set below
            {"sample-count.mp4", "stsz", 8, Be32(0x3FFFFFFF)},
            {"sample-size.mp4", "stsz", 4, Be32(0x7FFFFFFF)},
            {"chunk-count.mp4", "stco", 4, Be32(0x3FFFFFFF)},
            {"time-entries.mp4", "stts", 4, Be32(0x7FFFFFFF)},
            {"duration.mp4", "mdhd", 16, Be32(0xFFFFFFFF)},
            {"time-scale.mp4", "mdhd", 12, Be32(0)},
            {"track-size.mp4", "tkhd", 76, Be32(0xFFFF0000) + Be32(0xFFFF0000)},
            {"coded-size.mp4", "avc1", 24, std::string("\xFF\xFF\xFF\xFF", 4)},
        };
        for (const auto& lie : lies) {
            std::string bytes = lie.bytes.empty() ? indexed : PatchBoxes(indexed, lie.box, lie.offset, lie.bytes);
            if (lie.bytes.empty()) {
                const size_t at = bytes.find("moov");
                if (at < 4) return false;
                bytes.replace(at - 4, 4, Be32(0xFFFFFFF0));
            }
            video[lie.name] = dir.write(lie.name, bytes);
        }
        return true;
    }

    // A playlist of the files `elsewhere` (by absolute and relative name and as a file URL), a
    // key and a segment on the loopback port.
    std::string Playlist(int onPort) const {
        const std::string url = "http://127.0.0.1:" + std::to_string(onPort);
        return "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:0\n"
               "#EXTINF:1.0,\n" +
               url + "/first.ts\n#EXTINF:1.0,\n" + (elsewhere / "seg.ts").string() +
               "\n#EXTINF:1.0,\n../elsewhere/seg2.ts\n#EXTINF:1.0,\nfile://" + (elsewhere / "seg.ts").string() +
               "\n#EXT-X-KEY:METHOD=AES-128,URI=\"" + url + "/key\"\n#EXTINF:1.0,\n" +
               (elsewhere / "seg2.ts").string() + "\n#EXT-X-ENDLIST\n";
    }
};

// A playlist of the files in `elsewhere` and of addresses on a counting port, with the watch on
// both.
struct PlaylistTrap {
    explicit PlaylistTrap(const HostileMediaFiles& files) : watch(files.elsewhere), text(files.Playlist(port.Port())) {
        EXPECT_TRUE(watch.Valid());
        EXPECT_NE(port.Port(), 0);
    }
    void ExpectNothingReached() {
        EXPECT_EQ(watch.Touched(), std::vector<std::string>{});
        EXPECT_EQ(port.Connections(), 0);
    }

    AccessWatch watch;
    CountingPort port;
    const std::string text;
};

// What came of one file.
struct Outcome {
    bool ok = false;
    std::wstring text;
    fs::path output;
};

// A result must be a playable file; a failure must say why and leave nothing.
void ExpectSound(const std::string& name, const Outcome& o) {
    SCOPED_TRACE(name);
    if (o.ok) {
        ASSERT_FALSE(o.output.empty());
        EXPECT_TRUE(fs::exists(o.output));
        EXPECT_TRUE(pressa::test::Plays(o.output)) << o.output;
    } else {
        EXPECT_FALSE(o.text.empty()) << "a failure without a reason";
        EXPECT_TRUE(o.output.empty() || !fs::exists(o.output));
    }
}

class HostileMedia : public pressa::test::SoftwareVideoSuite<HostileMediaFiles> {
protected:
    static void SetUpTestSuite() {
        SetVideoOutputFormatTest(&IsVideoOutputFormat);
        SoftwareVideoSuite::SetUpTestSuite();
    }
    void SetUp() override {
        SoftwareVideoSuite::SetUp();
        CVVideoOutParam& param = videos.controller.GetParam();
        param.outdir = WidePath(out.path()) + L"/";
        param.outputType = 1;
        param.OutputFormat = kVideoOutputMp4;
    }

    // Runs the files through the video controller as one list: probed as the page lists them,
    // or, when the probe refuses one, with the facts a file had before it changed.
    std::map<std::string, Outcome> RunVideos(const std::map<std::string, fs::path>& files) {
        std::vector<ItemPtr> items;
        std::vector<CPInfoItem*> list;
        for (const auto& [name, path] : files) {
            items.push_back(pressa::test::ListedVideo(path, kVideoModeSpeed));
            if (!items.back()->infoLoaded) items.back() = pressa::test::UnprobedVideo(path);
            items.back()->fileSize = static_cast<int64_t>(fs::file_size(path));
            list.push_back(items.back().get());
        }
        videos.RunList(list);
        std::map<std::string, Outcome> outcomes;
        size_t i = 0;
        for (const auto& entry : files) {
            CPInfoItem* item = items[i++].get();
            std::lock_guard<std::mutex> lock(item->lock);
            EXPECT_NE(item->finishState, FinishState::Cancelled);
            Outcome o{item->finishState == FinishState::Succeeded, item->errorText,
                      item->outputPath.empty() ? fs::path() : FsPath(item->outputPath)};
            if (!o.ok) {
                EXPECT_TRUE(item->outputPath.empty());
            }
            outcomes[entry.first] = o;
        }
        return outcomes;
    }

    pressa::test::ControllerHarness<CVVideoCompressController> videos;
};

TEST_F(HostileMedia, BrokenAndLyingVideosEndPlayableOrWithAReason) {
    std::map<std::string, std::string> before;
    for (const auto& [name, path] : fixtures->video) before[name] = FileBytes(path);
    const auto outcomes = RunVideos(fixtures->video);
    size_t results = 0;
    for (const auto& [name, o] : outcomes) {
        ExpectSound(name, o);
        EXPECT_EQ(FileBytes(fixtures->video.at(name)), before[name]) << name << ": the source changed";
        results += o.ok ? 1 : 0;
    }
    // Nothing but the results is left in the output folder.
    EXPECT_EQ(pressa::test::FilesBelow(out.path()).size(), results);
    // Without its index the file is no video; with samples of 2 GiB each not one can be read,
    // and a container around no packets is no result.
    EXPECT_FALSE(outcomes.at("no-index.mp4").ok);
    EXPECT_FALSE(outcomes.at("sample-size.mp4").ok);
    EXPECT_TRUE(outcomes.at("silent-track.mkv").ok);
}

TEST_F(HostileMedia, APlaylistOpensNoOtherFileAndNoConnection) {
    PlaylistTrap trap(*fixtures);
    const std::string& text = trap.text;
    // As a playlist, as a video by its name, and as a video that was one when it was listed.
    std::map<std::string, fs::path> files = {
        {"list.m3u8", sources->write("list.m3u8", text)},
        {"list.mp4", sources->write("list.mp4", text)},
    };
    const fs::path swapped = sources->path() / "swapped.mp4";
    fs::copy_file(fixtures->clip, swapped, fs::copy_options::overwrite_existing);
    ItemPtr listed = pressa::test::ListedVideo(swapped, kVideoModeSpeed);
    ASSERT_TRUE(listed->infoLoaded);
    sources->write("swapped.mp4", text);
    trap.watch.Touched();

    for (const auto& [name, path] : files) EXPECT_FALSE(pressa::test::ListedVideo(path)->infoLoaded) << name;
    files["swapped.mp4"] = swapped;
    const auto outcomes = RunVideos(files);
    for (const auto& [name, o] : outcomes) {
        ExpectSound(name, o);
        EXPECT_FALSE(o.ok) << name;
        EXPECT_EQ(FileBytes(files.at(name)), text);
    }
    EXPECT_TRUE(pressa::test::FilesBelow(out.path()).empty());
    trap.ExpectNothingReached();
}

// ---- the audio module -----------------------------------------------------------------------

class HostileAudio : public HostileMedia {
protected:
    void SetUp() override {
        HostileMedia::SetUp();
        args.outputType = 1;
        args.dir = WidePath(out.path()) + L"/";
        args.format = GetAudioFormatInfo(kAudioFormatMp3);
    }
    void TearDown() override {
        manager.files.Clear();
        HostileMedia::TearDown();
    }
    // Lists the file as the page's loader does; false when its information cannot be read.
    bool Load(const fs::path& p) {
        manager.AddFile(WidePath(p));
        if (manager.RunInfoTask(WidePath(p), window.hwnd)) return true;
        manager.RemoveFile(WidePath(p));
        return false;
    }
    // Compresses every listed file; the outcome of each by its name.
    std::map<std::string, Outcome> CompressAll() {
        window.finished.clear();
        manager.SetArgs(args);
        manager.SubmitCompressAll(window.hwnd);
        EXPECT_TRUE(window.WaitIdle(++idleRuns));
        std::map<std::string, Outcome> outcomes;
        for (const CaTaskReport& r : window.finished)
            outcomes[FsPath(r.key).filename().string()] = {r.code == 0 && r.cancelled == 0, r.text,
                                                           r.outputPath.empty() ? fs::path() : FsPath(r.outputPath)};
        return outcomes;
    }

    pressa::test::AudioReportWindow window;
    CaTaskManager manager;
    CaConvertArgs args;
    int idleRuns = 0;
};

std::unique_ptr<MCMediaInfo> Probe(const fs::path& p) {
    MCMediaProbe probe;
    return std::unique_ptr<MCMediaInfo>(probe.Open(p.string().c_str()));
}

TEST_F(HostileAudio, LyingAndEmptySoundEndsPlayableOrWithAReason) {
    const std::string tone = FileBytes(fixtures->wav);
    ASSERT_GT(tone.size(), 44u);
    ASSERT_EQ(tone.substr(36, 4), "data");
    const std::string samples = tone.substr(44);
    auto wav = [&](uint32_t riffSize, uint32_t dataSize, const std::string& body) {
        return "RIFF" + Le32(riffSize) + tone.substr(8, 32) + Le32(dataSize) + body;
    };
    const std::map<std::string, std::string> files = {
        // Claims 2 GiB of sound in a file of one second.
        {"claims-more.wav", wav(0x7FFFFFF0, 0x7FFFFFCC, samples)},
        // Claims a tenth of what follows.
        {"claims-less.wav", wav(36 + 1600, 1600, samples)},
        // An odd length in the middle of a sample.
        {"odd-length.wav", wav(36 + 1001, 1001, samples)},
        // A sound stream without a single sample.
        {"no-samples.wav", wav(36, 0, "")},
        {"lengths-zero.wav", wav(0, 0, samples)},
    };
    std::map<std::string, bool> listed;
    for (const auto& [name, bytes] : files) listed[name] = Load(sources->write(name, bytes));
    const auto outcomes = CompressAll();
    size_t results = 0;
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        EXPECT_EQ(FileBytes(sources->path() / name), bytes) << "the source changed";
        if (!listed[name]) {
            EXPECT_EQ(outcomes.count(name), 0u);
            continue;
        }
        ASSERT_EQ(outcomes.count(name), 1u);
        const Outcome& o = outcomes.at(name);
        ExpectSound(name, o);
        if (!o.ok) continue;
        ++results;
        // No more sound comes out than the file holds, whatever its header claims.
        const auto info = Probe(o.output);
        ASSERT_NE(info, nullptr);
        EXPECT_LT(info->duration, 1.5);
    }
    EXPECT_EQ(pressa::test::FilesBelow(out.path()).size(), results);
    EXPECT_TRUE(listed["claims-more.wav"]);
    EXPECT_TRUE(outcomes.at("claims-more.wav").ok);
    // Not one sample: nothing to compress.
    ASSERT_EQ(outcomes.count("no-samples.wav"), 1u);
    EXPECT_FALSE(outcomes.at("no-samples.wav").ok);
}

TEST_F(HostileAudio, APlaylistOpensNoOtherFileAndNoConnection) {
    PlaylistTrap trap(*fixtures);
    const std::string& text = trap.text;
    const fs::path named = sources->write("list.mp3", text);
    const fs::path swapped = sources->path() / "swapped.wav";
    fs::copy_file(fixtures->wav, swapped, fs::copy_options::overwrite_existing);
    trap.watch.Touched();

    EXPECT_FALSE(Load(named));
    ASSERT_TRUE(Load(swapped));
    sources->write("swapped.wav", text);  // changed after it was listed
    const auto outcomes = CompressAll();
    ASSERT_EQ(outcomes.count("swapped.wav"), 1u);
    ExpectSound("swapped.wav", outcomes.at("swapped.wav"));
    EXPECT_FALSE(outcomes.at("swapped.wav").ok);
    EXPECT_EQ(FileBytes(named), text);
    EXPECT_EQ(FileBytes(swapped), text);
    EXPECT_TRUE(pressa::test::FilesBelow(out.path()).empty());
    trap.ExpectNothingReached();
}

}  // namespace
