// How the pipeline states turn failures into the run's result.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>

#include "engine/converter.h"
#include "engine/pipeline_states.h"
#include "tests/engine/transcode_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

using enum pressa::engine::MCStateId;
using pressa::test::Clip;
using pressa::test::ClipPath;
using pressa::test::TempDir;

// A file that cannot be read any further: every read fails the same way.
class FailingDemuxer : public MCDeMuxerBase {
public:
    int32_t GetStreamPacket(AVPacket* packet) override {
        av_packet_unref(packet);
        ++reads;
        SetEngineError(error, AVERROR(EIO), "MCDeMuxerBase::GetStreamPacket");
        return error.code;
    }
    int reads = 0;
};

TEST(PipelineStatesTest, ReadErrorThatRepeatsEndsTheRun) {
    MCStateMachine m(MCConvertParam{}, "/in.mp4", "/out.mp4");
    auto demuxer = std::make_unique<FailingDemuxer>();
    FailingDemuxer* reader = demuxer.get();
    m.demuxer = std::move(demuxer);
    m.nextState = kStateDeMux;
    m.curState = kStateInit;
    // Without the set-up the machine runs from reading: it must end on its own.
    EXPECT_EQ(m.Run(), AVERROR(EIO));
    EXPECT_EQ(m.error.module, "MCDeMuxerBase::GetStreamPacket");
    EXPECT_GT(reader->reads, 1);
    EXPECT_LT(reader->reads, 1000);
}

TEST(PipelineStatesTest, ErrorOrderDemuxerThenDecodersThenEncoders) {
    MCStateMachine m(MCConvertParam{}, "/in.mp4", "/out.mp4");
    m.demuxer = std::make_unique<MCDeMuxerBase>();
    m.muxer = std::make_unique<MCMuxerBase>();
    m.decoders[1] = std::make_unique<MCDeCoderBase>();
    m.encoders[0] = std::make_unique<MCEnCoderBase>();
    SetEngineError(m.muxer->error, AVERROR(ENOSPC), "MCMuxerBase::WritePacket");
    SetEngineError(m.encoders[0]->error, AVERROR(EINVAL), "MCEnCoderBase::SendFrame");
    StateError state;

    state.StateHandle(&m);
    EXPECT_EQ(m.error.module, "MCEnCoderBase::SendFrame");
    EXPECT_EQ(state.NextState(), kStateEnd);

    SetEngineError(m.decoders[1]->error, AVERROR_INVALIDDATA, "MCDeCoderBase::InitDeCoder");
    state.StateHandle(&m);
    EXPECT_EQ(m.error.module, "MCDeCoderBase::InitDeCoder");

    // The end of the input carries a code but no text: it is never the run's error.
    m.demuxer->error.code = AVERROR_EOF;
    state.StateHandle(&m);
    EXPECT_EQ(m.error.module, "MCDeCoderBase::InitDeCoder");
    SetEngineError(m.demuxer->error, AVERROR(EIO), "MCDeMuxerBase::GetStreamPacket");
    state.StateHandle(&m);
    EXPECT_EQ(m.error.module, "MCDeMuxerBase::GetStreamPacket");
}

TEST(PipelineStatesTest, SetUpFailureNoObjectRecordedIsStillAFailure) {
    TempDir dir("pressa-states");
    MCConverter converter;
    MCConvertParam p;
    p.encoderCodecId[AVMEDIA_TYPE_VIDEO] = AV_CODEC_ID_MP3;  // not a picture encoder
    const int ret = converter.Convert(ClipPath(Clip::H264AacMp4).string(), (dir / "out.mp4").string(), p);
    EXPECT_EQ(ret, AVERROR(EINVAL));
    EXPECT_EQ(converter.stateMachine->error.module, "StateInit::StateHandle");
    EXPECT_FALSE(converter.stateMachine->error.text.empty());
}

TEST(PipelineStatesTest, SetUpOfAMissingInputReportsTheDemuxer) {
    TempDir dir("pressa-states");
    MCConverter converter;
    const int ret = converter.Convert((dir / "missing.mp4").string(), (dir / "out.mp4").string(), MCConvertParam{});
    EXPECT_EQ(ret, AVERROR(ENOENT));
    EXPECT_EQ(converter.stateMachine->error.module, "MCDeMuxerBase::InitDeMuxer");
}

// Runs a conversion with standard error going to a file; returns what was written there.
std::string StderrOfConversion(const TempDir& dir, const char* name) {
    const std::string captured = (dir / (std::string(name) + ".txt")).string();
    std::fflush(stderr);
    const int saved = dup(2);
    const int fd = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    close(fd);
    {
        MCConverter converter;
        MCConvertParam p;
        p.allowStreamCopy = 0;
        p.useHwEncoder = 1;  // NVENC and QSV are tried and fail here, with FFmpeg's complaints
        p.videoEncoderOptions["preset"] = "ultrafast";
        EXPECT_EQ(
            converter.Convert(ClipPath(Clip::H264AacMp4).string(), (dir / (std::string(name) + ".mp4")).string(), p),
            0);
    }
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    return pressa::test::read_file(captured);
}

TEST(PipelineStatesTest, FfmpegLogGoesToTheTraceOnly) {
    TempDir dir("pressa-states");
    unsetenv("PRESSA_TRACE");
    EXPECT_EQ(StderrOfConversion(dir, "quiet"), "");
    setenv("PRESSA_TRACE", "1", 1);
    const std::string traced = StderrOfConversion(dir, "traced");
    unsetenv("PRESSA_TRACE");
    EXPECT_NE(traced.find(" Type:5,"), std::string::npos);
    EXPECT_NE(traced.find("libx264"), std::string::npos);
}

}  // namespace
