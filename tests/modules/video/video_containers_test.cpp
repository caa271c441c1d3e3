// "Keep the source's container" from the list to the disk: the controller makes records know
// whether their container can be written, a writable one is written again in its own
// container with codecs it holds, and any other one becomes MP4. Sources are made with ffmpeg
// in each container; outputs are read back with ffprobe and decoded whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "modules/video/video_controller.h"
#include "modules/video/video_settings.h"
#include "tests/engine/transcode_fixtures.h"
#include "tests/modules/video/video_fixtures.h"

using pressa::mission::FinishState;
using pressa::mission::SetVideoOutputFormatTest;
using pressa::video::kVideoModeSpeed;
using pressa::video::kVideoOutputSourceFormat;

namespace {

namespace fs = std::filesystem;
using pressa::test::FsPath;
using pressa::test::ItemPtr;
using pressa::test::ListedVideo;
using pressa::test::WidePath;

// Codecs of a source, as ffmpeg arguments: what each container commonly carries, at a rate
// high enough that the module's output comes out smaller.
const std::vector<std::string> kH264Aac = {"-c:v",     "libx264", "-preset", "ultrafast", "-qp",  "8",
                                           "-pix_fmt", "yuv420p", "-c:a",    "aac",       "-b:a", "320k"};
const std::vector<std::string> kMpeg4Mp3 = {"-c:v", "mpeg4", "-q:v", "2", "-c:a", "libmp3lame", "-b:a", "192k"};
const std::vector<std::string> kMpeg2Mp2 = {"-c:v", "mpeg2video", "-q:v", "2", "-c:a", "mp2", "-b:a", "192k"};
const std::vector<std::string> kVp8Vorbis = {"-c:v", "libvpx", "-b:v", "4M", "-c:a", "libvorbis"};
const std::vector<std::string> kWmv = {"-c:v", "wmv2", "-q:v", "2", "-c:a", "wmav2", "-b:a", "192k"};

struct ContainerCase {
    const char* file;   // source name; the output takes its title
    const char* muxer;  // how ffmpeg writes the source
    const std::vector<std::string>* codecs;
    const char* output;  // expected output name
    const char* format;  // ffprobe's format name of the output
    const char* brand;   // major brand of an ISO media output (its start), empty for others
};

const ContainerCase kCases[] = {
    // written again in their own container
    {"in-mp4.mp4", "mp4", &kH264Aac, "in-mp4.mp4", "mov,mp4,m4a,3gp,3g2,mj2", "isom"},
    {"in-avi.avi", "avi", &kMpeg4Mp3, "in-avi.avi", "avi", ""},
    {"in-mkv.mkv", "matroska", &kH264Aac, "in-mkv.mkv", "matroska,webm", ""},
    {"in-flv.flv", "flv", &kH264Aac, "in-flv.flv", "flv", ""},
    {"in-f4v.f4v", "f4v", &kH264Aac, "in-f4v.f4v", "mov,mp4,m4a,3gp,3g2,mj2", "f4v "},
    {"in-mov.mov", "mov", &kH264Aac, "in-mov.mov", "mov,mp4,m4a,3gp,3g2,mj2", "qt  "},
    {"in-m4v.m4v", "ipod", &kH264Aac, "in-m4v.m4v", "mov,mp4,m4a,3gp,3g2,mj2", "M4V "},
    {"in-m4b.m4b", "ipod", &kH264Aac, "in-m4b.m4b", "mov,mp4,m4a,3gp,3g2,mj2", "M4V "},
    {"in-wtv.wtv", "wtv", &kMpeg2Mp2, "in-wtv.wtv", "wtv", ""},
    {"in-ts.ts", "mpegts", &kH264Aac, "in-ts.ts", "mpegts", ""},
    {"in-m2ts.m2ts", "mpegts", &kH264Aac, "in-m2ts.m2ts", "mpegts", ""},
    {"in-m2t.m2t", "mpegts", &kH264Aac, "in-m2t.m2t", "mpegts", ""},
    {"in-mts.MTS", "mpegts", &kH264Aac, "in-mts.MTS", "mpegts", ""},
    {"in-3gp.3gp", "3gp", &kH264Aac, "in-3gp.3gp", "mov,mp4,m4a,3gp,3g2,mj2", "3gp"},
    // an extension FFmpeg does not know by itself
    {"in-3gpp.3GPP", "3gp", &kH264Aac, "in-3gpp.3GPP", "mov,mp4,m4a,3gp,3g2,mj2", "3gp"},
    // read but not written: MP4
    {"in-webm.webm", "webm", &kVp8Vorbis, "in-webm.mp4", "mov,mp4,m4a,3gp,3g2,mj2", "isom"},
    {"in-wmv.wmv", "asf", &kWmv, "in-wmv.mp4", "mov,mp4,m4a,3gp,3g2,mj2", "isom"},
    {"in-mpg.mpg", "mpeg", &kMpeg2Mp2, "in-mpg.mp4", "mov,mp4,m4a,3gp,3g2,mj2", "isom"},
};

struct ContainerSources {
    std::map<std::string, fs::path> byName;

    bool Make(const pressa::test::TempDir& dir) {
        for (const ContainerCase& c : kCases) {
            const fs::path path = dir / c.file;
            std::vector<std::string> args = {"-f",  "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1",
                                             "-f",  "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1",
                                             "-ac", "2"};
            args.insert(args.end(), c.codecs->begin(), c.codecs->end());
            args.insert(args.end(), {"-f", c.muxer, path.string()});
            if (!pressa::test::RunFfmpeg(args)) return false;
            byName[c.file] = path;
        }
        return true;
    }
};

// The container of a file as ffprobe names it: format name and, for ISO media, major brand
// (four characters, trailing spaces included).
struct Container {
    std::string format;
    std::string brand;
};

Container ProbeContainer(const fs::path& file) {
    std::istringstream out(pressa::test::CaptureProgram({"ffprobe", "-v", "error", "-show_entries",
                                                         "format=format_name:format_tags=major_brand", "-of",
                                                         "default=noprint_wrappers=1", file.string()}));
    Container container;
    for (std::string line; std::getline(out, line);) {
        if (line.rfind("format_name=", 0) == 0) container.format = line.substr(12);
        if (line.rfind("TAG:major_brand=", 0) == 0) container.brand = line.substr(16);
    }
    return container;
}

// No container test is installed here but the controller's own.
class VideoContainerTest : public pressa::test::SoftwareVideoSuite<ContainerSources> {
protected:
    // A controller writing into `out`, keeping writable containers.
    std::unique_ptr<CVVideoCompressController> MakeController() {
        auto controller = std::make_unique<CVVideoCompressController>(&sink, &prompts, volumes);
        controller->GetParam().outdir = WidePath(out.path()) + L"/";
        controller->GetParam().outputType = 1;
        controller->GetParam().OutputFormat = kVideoOutputSourceFormat;
        return controller;
    }

    pressa::test::TempDir drive{"pressa-videocontainer-drive"};
    std::vector<ItemPtr> items;  // outlive the controllers
    pressa::test::FakeMessageSink sink;
    pressa::test::MissionMessages messages{sink};
    pressa::test::Prompts prompts;
    pressa::test::Volumes volumes{drive.path()};
};

TEST_F(VideoContainerTest, RecordsKnowTheirContainerIsWritableOnceTheControllerExists) {
    SetVideoOutputFormatTest(nullptr);
    const fs::path mkv = fixtures->byName.at("in-mkv.mkv");
    const fs::path webm = fixtures->byName.at("in-webm.webm");
    EXPECT_FALSE(ItemPtr(new CPInfoItem(WidePath(mkv)))->sourceFormatWritable);

    auto controller = MakeController();
    EXPECT_TRUE(ItemPtr(new CPInfoItem(WidePath(mkv)))->sourceFormatWritable);
    EXPECT_FALSE(ItemPtr(new CPInfoItem(WidePath(webm)))->sourceFormatWritable);
}

TEST_F(VideoContainerTest, WritableContainersAreKeptWithCodecsTheyHoldAndOthersBecomeMp4) {
    auto controller = MakeController();
    std::vector<CPInfoItem*> list;
    for (const ContainerCase& c : kCases) {
        items.push_back(ListedVideo(fixtures->byName.at(c.file), kVideoModeSpeed));
        ASSERT_TRUE(items.back()->infoLoaded) << c.file;
        list.push_back(items.back().get());
    }
    ASSERT_TRUE(controller->StartList(list));
    for (CPInfoItem* item : list) messages.ExpectFinished(item, FinishState::Succeeded);
    messages.ExpectEnd();

    for (size_t i = 0; i < list.size(); ++i) {
        const ContainerCase& c = kCases[i];
        CPInfoItem* item = list[i];
        SCOPED_TRACE(c.file);
        EXPECT_EQ(item->errorText, L"");
        ASSERT_EQ(FsPath(item->outputPath), out.path() / c.output);
        const fs::path output = FsPath(item->outputPath);
        // encoded, not the copy of a source it could not shrink
        EXPECT_LT(fs::file_size(output), static_cast<uint64_t>(item->fileSize));

        const Container container = ProbeContainer(output);
        EXPECT_EQ(container.format, c.format);
        // "3gp4" or "3gp6": the brand's first characters name the family
        const std::string brand = c.brand;
        EXPECT_EQ(brand.empty() ? container.brand : container.brand.substr(0, brand.size()), brand);
        EXPECT_EQ(pressa::test::StreamCodecs(output).size(), 2u);
        auto probed = pressa::test::ProbeFile(output);
        ASSERT_TRUE(probed);
        EXPECT_EQ(probed->video.codecId, AV_CODEC_ID_H264);
        EXPECT_TRUE(probed->hasAudio);
        EXPECT_TRUE(pressa::test::Plays(output));
    }
}

}  // namespace
