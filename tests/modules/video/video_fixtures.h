#pragma once
// Short clips made with FFmpeg at test time, records of them as the video list makes them, and
// the pieces the mission and controller suites share.
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include "engine/media_info.h"
#include "engine/media_probe.h"
#include "modules/mission/info_item.h"
#include "modules/video/video_options.h"
#include "modules/video/video_settings.h"
#include "services/global_setting.h"
#include "services/text.h"
#include "services/video_file_types.h"
#include "tests/engine/media_fixtures.h"
#include "tests/modules/mission/item_ptr.h"
#include "tests/modules/mission/mission_test_support.h"
#include "tests/support/temp_dir.h"

namespace pressa::test {

struct VideoFixtures {
    std::filesystem::path mov;    // H.264 at a high rate, 320x240 30 fps, AAC 320k stereo, 2 s
    std::filesystem::path avi;    // MPEG-4 part 2 at a high rate, 320x240 25 fps, MP3, 2 s
    std::filesystem::path tiny;   // H.264 at 30 kbit/s, 160x120 10 fps, no audio, 1 s (.mkv)
    std::filesystem::path notes;  // plain text named .mp4

    bool Make(const TempDir& dir) {
        mov = dir / "clip.MOV";
        avi = dir / "clip.avi";
        tiny = dir / "tiny.mkv";
        const std::string stereo = "sine=frequency=440:sample_rate=48000:duration=2";
        bool ok =
            RunFfmpeg({"-f",       "lavfi",     "-i",        "testsrc2=size=320x240:rate=30:duration=2",
                       "-f",       "lavfi",     "-i",        stereo,
                       "-ac",      "2",         "-c:v",      "libx264",
                       "-preset",  "ultrafast", "-qp",       "8",
                       "-pix_fmt", "yuv420p",   "-c:a",      "aac",
                       "-b:a",     "320k",      mov.string()}) &&
            RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-f", "lavfi", "-i", stereo,
                       "-c:v", "mpeg4", "-q:v", "2", "-c:a", "libmp3lame", "-b:a", "192k", avi.string()}) &&
            RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=10:duration=1", "-c:v", "libx264", "-preset",
                       "ultrafast", "-b:v", "30k", "-pix_fmt", "yuv420p", tiny.string()});
        notes = dir.write("notes.mp4", "These are notes, not a video.\n");
        return ok;
    }
};

// A record of the file, probed and given its video settings as the page lists it.
inline ItemPtr ListedVideo(const std::filesystem::path& path, int32_t mode = 1, int32_t percent = 60) {
    ItemPtr item(new CPInfoItem(WidePath(path)));
    if (item->LoadInfo() != CPInfoItem::LoadResult::Accepted) return item;
    item->videoMode = mode;
    item->percent = percent;
    item->targetVideoBitRate = int64_t{percent} * item->videoKbps / 100 * 1000;
    item->audioBitRate = item->audioKbps > 128 ? 128000 : static_cast<int32_t>(item->audioKbps * 1000);
    return item;
}

// A record of a file the probe would refuse, with the facts set by hand.
inline ItemPtr UnprobedVideo(const std::filesystem::path& path) {
    ItemPtr item(new CPInfoItem(WidePath(path)));
    item->width = 320;
    item->height = 240;
    item->frameRateNum = 25;
    item->frameRateDen = 1;
    item->videoKbps = 1000;
    item->targetVideoBitRate = 600000;
    item->audioKbps = 128;
    item->infoLoaded = true;
    return item;
}

inline std::unique_ptr<MCMediaInfo> ProbeFile(const std::filesystem::path& path) {
    MCMediaProbe probe;
    return std::unique_ptr<MCMediaInfo>(probe.Open(path.string().c_str()));
}

// Decodes every frame of the file; true when FFmpeg met no error on the way.
inline bool Plays(const std::filesystem::path& path) {
    return RunFfmpeg({"-xerror", "-i", path.string(), "-f", "null", "-"});
}

// Suites on files made at test time, with software encoders only.
template <class Files>
class SoftwareVideoSuite : public FileSuite<Files> {
protected:
    void SetUp() override {
        FileSuite<Files>::SetUp();
        GlobalSetting::Instance().videoHw = false;
    }
    void TearDown() override {
        FileSuite<Files>::TearDown();
        GlobalSetting::Instance().videoHw = true;
    }
};

// Suites on the clips, with the module's container test installed.
class VideoSuite : public SoftwareVideoSuite<VideoFixtures> {
protected:
    static void SetUpTestSuite() {
        pressa::mission::SetVideoOutputFormatTest(&IsVideoOutputFormat);
        SoftwareVideoSuite::SetUpTestSuite();
    }
};

}  // namespace pressa::test
