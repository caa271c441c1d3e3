// The picture converter and its filter chain: the graph text for each setting (every graph is
// configured on the FFmpeg of this machine), constant frame rate output, rebuilds, and the
// subtitle canvas.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "engine/image_convert.h"
#include "platform/ffmpeg/av_handles.h"

extern "C" {
#include <libavfilter/buffersink.h>
}
#include "tests/engine/media_fixtures.h"
#include "tests/support/temp_dir.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace {

using pressa::test::TempDir;

namespace av = pressa::av;
using Context = av::CodecContextPtr;

// Describes one side of a conversion with no codec attached: size, pixel format, frame rate and
// aspect. The same time base goes into both pkt_timebase and time_base, so timestamps need no
// conversion on that side.
Context Picture(int w, int h, AVRational timeBase, AVRational rate, AVPixelFormat fmt = AV_PIX_FMT_YUV420P,
                AVRational sar = {1, 1}) {
    Context c(avcodec_alloc_context3(nullptr));
    c->codec_type = AVMEDIA_TYPE_VIDEO;
    c->width = w;
    c->height = h;
    c->pix_fmt = fmt;
    c->pkt_timebase = timeBase;
    c->time_base = timeBase;
    c->framerate = rate;
    c->sample_aspect_ratio = sar;
    return c;
}

// One parameter set: the name becomes the test's suffix, set changes the settings before
// Configure, and text is the expected graph text. outFormat is the encoder's pixel format, which
// only the GIF case changes to PAL8.
struct GraphCase {
    const char* name;
    int inW, inH, outW, outH;
    std::function<void(MCVideoFilterSettings&)> set;
    std::string text;
    AVPixelFormat outFormat = AV_PIX_FMT_YUV420P;
};

// The chain's text as parsed into the graph (without its last ";").
std::string ClosedText(const MCImageConvertBase& conv) {
    const std::string& t = conv.chain->graphText;
    // A chain with no steps has empty text and is returned as it is.
    return t.empty() ? t : t.substr(0, t.size() - 1);
}

class FilterGraphTest : public ::testing::TestWithParam<GraphCase> {};

TEST_P(FilterGraphTest, TextAndConfiguredGraph) {
    const GraphCase& c = GetParam();
    MCImageConvertBase conv;
    c.set(conv.settings);
    Context dec = Picture(c.inW, c.inH, {1, 25}, {25, 1});
    Context enc = Picture(c.outW, c.outH, {1, 25}, {25, 1}, c.outFormat);
    // On failure, the module and text in error name the step that refused the graph.
    ASSERT_EQ(conv.Configure(dec.get(), enc.get(), -1), 0) << conv.error.module << " " << conv.error.text;
    ASSERT_NE(conv.chain, nullptr);
    EXPECT_EQ(ClosedText(conv), c.text);
    EXPECT_TRUE(conv.chain->ready);
    // Whatever the steps, the graph ends at the encoder's size.
    EXPECT_EQ(av_buffersink_get_w(conv.chain->bufferSink), c.outW);
    EXPECT_EQ(av_buffersink_get_h(conv.chain->bufferSink), c.outH);
}

const GraphCase kGraphCases[] = {
    {"CropSpeedScale", 640, 480, 1280, 720,
     [](MCVideoFilterSettings& s) {
         // A speed of 2.0 appears as setpts=0.500000*PTS, which halves every timestamp. With
         // padToAspect off, the 640x352 crop is scaled straight to 1280x720 with no pad step.
         s.speed = 2.0;
         s.cropWidth = 640;
         s.cropHeight = 352;
         s.cropX = 0;
         s.cropY = 64;
         s.padToAspect = 0;
     },
     "[in]crop=w=640:h=352:x=0:y=64[crop0];[crop0]setpts=0.500000*PTS[setpts1];"
     "[setpts1]scale=w=1280:h=720[scale2]"},
    {"Rotate90", 1920, 1080, 1080, 1920, [](MCVideoFilterSettings& s) { s.rotation = 90; },
     "[in]transpose=dir=clock[transpose0]"},
    {"Rotate180", 320, 240, 320, 240, [](MCVideoFilterSettings& s) { s.rotation = 180; },
     "[in]hflip[hflip0];[hflip0]vflip[vflip1]"},
    {"Rotate45", 640, 480, 791, 791, [](MCVideoFilterSettings& s) { s.rotation = 45; },
     "[in]rotate=angle=45.000000*PI/180:out_w=791:out_h=791[rotate0]"},
    {"StreamQuarterTurnBack", 320, 240, 240, 320, [](MCVideoFilterSettings& s) { s.streamRotation = -90; },
     "[in]transpose=dir=cclock[transpose0]"},
    {"FullTurnIsNone", 320, 240, 320, 240,
     [](MCVideoFilterSettings& s) {
         // A 270 degree user turn plus the stream's 90 degree turn make a full turn, so no step is
         // added.
         s.rotation = 270;
         s.streamRotation = 90;
     },
     ""},
    {"OddCrop", 800, 480, 640, 480,
     [](MCVideoFilterSettings& s) {
         // The odd crop sizes come out one smaller, as 640x480, in the text below.
         s.cropWidth = 641;
         s.cropHeight = 481;
         s.cropX = 0;
         s.cropY = 0;
     },
     "[in]crop=w=640:h=480:x=0:y=0[crop0]"},
    {"NothingToDo", 320, 240, 320, 240, [](MCVideoFilterSettings&) {}, ""},
    {"PadToAspect", 640, 480, 1280, 720, [](MCVideoFilterSettings&) {},
     "[in]scale=w=960:h=720[scale0];[scale0]pad=w=1280:h=720:x=160:y=0:color=#000000[pad1]"},
    {"EqAndColorBalance", 320, 240, 320, 240,
     [](MCVideoFilterSettings& s) {
         // colorBalance entries 0 and 1 fill the red and green shadows, midtones and highlights;
         // blue stays 0 and saturation defaults to 1. colorbalance runs before eq.
         s.contrast = 1.2;
         s.brightness = 0.1;
         s.colorBalance[0] = 0.1;
         s.colorBalance[1] = -0.2;
     },
     "[in]colorbalance=rs=0.1:rm=0.1:rh=0.1:gs=-0.2:gm=-0.2:gh=-0.2:bs=0:bm=0:bh=0[colorbalance0];"
     "[colorbalance0]eq=contrast=1.2:brightness=0.1:saturation=1[eq1]"},
    {"GifPalette", 160, 120, 160, 120, [](MCVideoFilterSettings& s) { s.gifPaletteMode = 1; },
     "[in]split[split0][split1];[split0]palettegen=stats_mode=single:reserve_transparent=0[palettegen2];"
     "[split1][palettegen2]paletteuse=new=1[paletteuse3]",
     AV_PIX_FMT_PAL8},
    {"CustomFilter", 320, 240, 320, 240,
     [](MCVideoFilterSettings& s) {
         // The custom text's input label becomes [in] and its output label becomes [makerout], and
         // its trailing ";" is dropped.
         s.customFilter.labelUsage = {{"a", 1}, {"b", -1}};
         s.customFilter.text = "[a]hflip[b];";
         s.customFilter.inputLabels = {"a"};
         s.customFilter.outputLabels = {"b"};
     },
     "[in]hflip[makerout]"},
    {"CustomFilterLabelsAreLiteral", 320, 240, 320, 240,
     [](MCVideoFilterSettings& s) {
         // Read as patterns, "a+" would also match "aa" and "." any character.
         s.customFilter.labelUsage = {{"a+", 1}, {"x.y", -1}};
         // The inner label mid is kept as written; only the listed input and output labels are
         // renamed.
         s.customFilter.text = "[a+]hflip[mid];[mid]vflip[x.y];";
         s.customFilter.inputLabels = {"a+"};
         s.customFilter.outputLabels = {"x.y"};
     },
     "[in]hflip[mid];[mid]vflip[makerout]"},
};

// The case name is used as the test name, so a failure names the setting.
INSTANTIATE_TEST_SUITE_P(Settings, FilterGraphTest, ::testing::ValuesIn(kGraphCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(FilterGraphTest, GifPaletteModeScalesBilinear) {
    MCImageConvertBase conv;
    conv.settings.gifPaletteMode = 1;
    Context dec = Picture(160, 120, {1, 25}, {25, 1});
    Context enc = Picture(80, 60, {1, 25}, {25, 1}, AV_PIX_FMT_PAL8);
    // Scales 160x120 to 80x60 in GIF palette mode, and expects the graph's scale options to ask
    // for bilinear scaling.
    ASSERT_EQ(conv.Configure(dec.get(), enc.get(), -1), 0);
    ASSERT_NE(conv.chain->graph->scale_sws_opts, nullptr);
    EXPECT_STREQ(conv.chain->graph->scale_sws_opts, "flags=bilinear");
}

TEST(FilterGraphTest, CustomFilterThatDoesNotFitFailsTheChain) {
    MCImageConvertBase conv;
    conv.settings.customFilter.labelUsage = {{"a", 1}};
    conv.settings.customFilter.text = "[a]hflip[b];";
    // "extra" is listed as an input although the text never uses it.
    conv.settings.customFilter.inputLabels = {"a", "extra"};
    conv.settings.customFilter.outputLabels = {"b"};
    // The scale to the output size follows the custom step and finds "makerout" never made.
    Context dec = Picture(640, 480, {1, 25}, {25, 1});
    Context enc = Picture(320, 240, {1, 25}, {25, 1});
    // The failure comes back as AVERROR_UNKNOWN, with the module naming the filter configuration.
    EXPECT_EQ(conv.Configure(dec.get(), enc.get(), -1), AVERROR_UNKNOWN);
    EXPECT_EQ(conv.error.module, "MCImageConvertBase::ConfigureFilter");
}

TEST(FilterGraphTest, WatermarkFileNameNeverBecomesFilterSyntax) {
    TempDir dir("pressa-mark");
    // The name holds a quote, colon, brackets, semicolon and comma, all of which carry meaning in
    // filter graph text.
    const auto mark = dir / "mark 'q':[x];,y.png";
    ASSERT_TRUE(
        pressa::test::RunFfmpeg({"-f", "lavfi", "-i", "color=white:size=32x16", "-frames:v", "1", mark.string()}));
    struct Case {
        int position;
        int overlays;
        std::string text;
    };
    // Position 0 gives two overlays, one at the top left and one at the bottom right. Each is
    // scaled to a height of 48 with its width kept in proportion, and set in by a tenth of its
    // height. The graph reads them through the labels movie0 and movie3, fed by file sources kept
    // outside the text. Position 1 only has its count of three sources checked.
    const Case cases[] = {
        {0, 2,
         "[movie0]scale=w=-1:h=48[scale1];[in][scale1]overlay=x=overlay_h/10:y=overlay_h/10[overlay2];"
         "[movie3]scale=w=-1:h=48[scale4];[overlay2][scale4]overlay=x=main_w-overlay_w-overlay_h/10:"
         "y=main_h-overlay_h-overlay_h/10[overlay5]"},
        {1, 3, ""},
    };
    for (const Case& c : cases) {
        MCImageConvertBase conv;
        conv.settings.watermarkEnabled = 1;
        conv.settings.watermarkPosition = c.position;
        conv.settings.watermarkWidth = 32;
        conv.settings.watermarkHeight = 16;
        conv.settings.watermarkFile = mark.string();
        Context dec = Picture(640, 480, {1, 25}, {25, 1});
        Context enc = Picture(640, 480, {1, 25}, {25, 1});
        ASSERT_EQ(conv.Configure(dec.get(), enc.get(), -1), 0) << conv.error.text;
        EXPECT_TRUE(conv.chain->ready);
        EXPECT_EQ(conv.chain->fileSources.size(), static_cast<size_t>(c.overlays));
        if (!c.text.empty()) {
            EXPECT_EQ(ClosedText(conv), c.text);
        }
        // The file name is in no text the parser sees.
        EXPECT_EQ(conv.chain->graphText.find("mark"), std::string::npos);
    }
}

// The luma plane is filled with level, and the chroma planes with 128 at half size each way, as
// 4:2:0 needs. Only w bytes per row are written, leaving any line padding as it is.
av::FramePtr Gray(int w, int h, int64_t pts, uint8_t level = 128) {
    av::FramePtr f(av_frame_alloc());
    f->format = AV_PIX_FMT_YUV420P;
    f->width = w;
    f->height = h;
    f->pts = pts;
    f->sample_aspect_ratio = AVRational{1, 1};
    EXPECT_EQ(av_frame_get_buffer(f.get(), 0), 0);
    for (int y = 0; y < h; ++y) std::memset(f->data[0] + y * f->linesize[0], level, w);
    for (int p = 1; p < 3; ++p) {
        for (int y = 0; y < h / 2; ++y) std::memset(f->data[p] + y * f->linesize[p], 128, w / 2);
    }
    return f;
}

// Sends pictures at the given timestamps (decoder time base), then the end; returns the
// timestamps handed out (encoder time base), as an encoder would take them: each later than
// the last.
std::vector<int64_t> Pump(MCImageConvertBase& conv, const std::vector<int64_t>& pts, int w, int h,
                          std::vector<std::pair<int, int>>* sizes = nullptr) {
    std::vector<int64_t> out;
    av::FramePtr got(av_frame_alloc());
    auto take = [&] {
        while (conv.GetFrameConvert(got.get()) == 0) {
            // A picture is kept only if its timestamp is later than the last one kept, so repeats
            // are skipped the way an encoder would refuse them; sizes are logged only for kept
            // pictures.
            if (out.empty() || got->pts > out.back()) {
                out.push_back(got->pts);
                if (sizes) sizes->emplace_back(got->width, got->height);
            }
            av_frame_unref(got.get());
        }
    };
    for (int64_t p : pts) {
        av::FramePtr f = Gray(w, h, p);
        EXPECT_EQ(conv.SendFrameConvert(f.get()), 0);
        take();
    }
    // A frame with no data marks the end and flushes pictures still held in the chain; its return
    // value is not checked.
    av::FramePtr end(av_frame_alloc());
    conv.SendFrameConvert(end.get());
    take();
    return out;
}

// Half-open: Range(0, 3) is {0, 1, 2}.
std::vector<int64_t> Range(int64_t from, int64_t to) {
    std::vector<int64_t> v;
    for (int64_t i = from; i < to; ++i) v.push_back(i);
    return v;
}

TEST(ConstantFrameRateTest, OutputRunsAtTheEncodersRate) {
    struct Case {
        const char* what;
        int inRate, outRate;
        int64_t from, to;  // input pictures, in 1/inRate
        std::vector<int64_t> expected;
    };
    const Case cases[] = {
        // 50 pictures at 25 per second, the last at 1.96 s: slot 58.8 of 30 per second.
        {"slower input repeats pictures", 25, 30, 0, 50, Range(0, 60)},
        {"same rate passes one to one", 30, 30, 0, 30, Range(0, 30)},
        {"late first picture fills from 0", 25, 25, 50, 60, Range(0, 60)},
    };
    for (const Case& c : cases) {
        MCImageConvertBase conv;
        Context dec = Picture(64, 48, {1, c.inRate}, {c.inRate, 1});
        // The encoder's time base is 1/outRate, so each output timestamp is a slot number.
        Context enc = Picture(64, 48, {1, c.outRate}, {c.outRate, 1});
        ASSERT_EQ(conv.Configure(dec.get(), enc.get(), -1), 0);
        EXPECT_EQ(Pump(conv, Range(c.from, c.to), 64, 48), c.expected) << c.what;
    }
}

TEST(ConstantFrameRateTest, PictureWithoutTimeIsDropped) {
    MCImageConvertBase conv;
    Context dec = Picture(64, 48, {1, 25}, {25, 1});
    Context enc = Picture(64, 48, {1, 25}, {25, 1});
    ASSERT_EQ(conv.Configure(dec.get(), enc.get(), -1), 0);
    av::FramePtr f = Gray(64, 48, AV_NOPTS_VALUE);
    // A picture with no timestamp is refused with EAGAIN, and its buffers are released all the
    // same.
    EXPECT_EQ(conv.SendFrameConvert(f.get()), AVERROR(EAGAIN));
    EXPECT_EQ(f->buf[0], nullptr);
}

TEST(ConstantFrameRateTest, NewPictureSizeRebuildsTheGraph) {
    MCImageConvertBase conv;
    Context dec = Picture(128, 72, {1, 25}, {25, 1});
    Context enc = Picture(64, 36, {1, 25}, {25, 1});
    ASSERT_EQ(conv.Configure(dec.get(), enc.get(), -1), 0);
    std::vector<std::pair<int, int>> sizes;
    std::vector<int64_t> out = Pump(conv, Range(0, 5), 128, 72, &sizes);
    const MCVideoFilterPlus* first = conv.chain.get();
    // The second batch is 192x108 where the chain was built for 128x72. The chain object must
    // change, and every output picture before and after the change must still be the encoder's
    // 64x36.
    std::vector<int64_t> more = Pump(conv, Range(5, 10), 192, 108, &sizes);
    EXPECT_NE(conv.chain.get(), first);
    EXPECT_EQ(conv.inputWidth, 192);
    for (const auto& [w, h] : sizes) {
        EXPECT_EQ(w, 64);
        EXPECT_EQ(h, 36);
    }
    EXPECT_FALSE(more.empty());
}

TEST(ConstantFrameRateTest, InterlacedPicturesAreDeinterlaced) {
    MCImageConvertBase conv;
    Context dec = Picture(64, 48, {1, 25}, {25, 1});
    Context enc = Picture(64, 48, {1, 25}, {25, 1});
    ASSERT_EQ(conv.Configure(dec.get(), enc.get(), -1), 0);
    av::FramePtr f = Gray(64, 48, 0);
    f->interlaced_frame = 1;
    EXPECT_EQ(conv.SendFrameConvert(f.get()), 0);
    // rfind from position 0 is a starts-with test: the rebuilt graph must open with the yadif
    // step.
    EXPECT_EQ(conv.chain->graphText.rfind("[in]yadif[yadif0];", 0), 0u);
}

TEST(RenderSubtitleTest, DrawsBitmapRectanglesThroughTheirPalette) {
    // Two rows of four palette indexes: index 0 maps to 0 and index 1 to the colour.
    uint8_t pixels[2 * 4] = {0, 1, 1, 0, 1, 0, 0, 1};
    uint32_t palette[2] = {0x00000000, 0xFFAA5511};
    AVSubtitleRect inside{};
    inside.type = SUBTITLE_BITMAP;
    inside.x = 2;
    inside.y = 1;
    inside.w = 4;
    inside.h = 2;
    inside.data[0] = pixels;
    inside.linesize[0] = 4;
    inside.data[1] = reinterpret_cast<uint8_t*>(palette);
    AVSubtitleRect overflowing = inside;
    // The copy at x 14, four pixels wide, would reach column 17 of a 16-pixel canvas. Its pixel at
    // column 15 of row 1 would be coloured, so the zero there shows it was skipped whole.
    overflowing.x = 14;  // runs past the right edge
    AVSubtitleRect text{};
    text.type = SUBTITLE_ASS;
    AVSubtitleRect* rects[3] = {&text, &overflowing, &inside};
    AVSubtitle sub{};
    sub.num_rects = 3;
    sub.rects = rects;
    // 3000000 microseconds plus a start_display_time of 100 ms gives the canvas pts of 3100000.
    sub.pts = 3000000;
    sub.start_display_time = 100;
    sub.end_display_time = UINT32_MAX;  // open: shown for half a second

    av::FramePtr canvas(av_frame_alloc());
    ASSERT_EQ(RenderSubtitle(16, 4, sub, canvas.get()), 0);
    EXPECT_EQ(canvas->format, AV_PIX_FMT_BGRA);
    auto at = [&canvas](int x, int y) {
        // Each pixel is one 32-bit BGRA value; rows are found through linesize, not the width.
        return reinterpret_cast<uint32_t*>(canvas->data[0] + y * canvas->linesize[0])[x];
    };
    // The inside rectangle starts at (2, 1). Row 0 of its indexes is 0 1 1 0, so x 3 is coloured
    // and x 2 is 0; row 1 is 1 0 0 1, so (2, 2) is coloured.
    EXPECT_EQ(at(3, 1), 0xFFAA5511u);
    EXPECT_EQ(at(2, 1), 0u);
    EXPECT_EQ(at(2, 2), 0xFFAA5511u);
    EXPECT_EQ(at(15, 1), 0u);  // nothing of the overflowing one
    EXPECT_EQ(at(0, 0), 0u);
    EXPECT_EQ(canvas->pts, 3100000);
    EXPECT_EQ(canvas->pkt_duration, 500000);
}

}  // namespace
