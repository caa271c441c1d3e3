/*
 * Builds each test input on its first request, mostly by running the ffmpeg program on lavfi
 * sources. It also answers questions about outputs by running ffmpeg or ffprobe and parsing what
 * they print. ClipPath caches one path per Clip under a recursive mutex, because making one clip
 * can ask ClipPath for another, which locks again from the same thread. Examples are the rotated,
 * transport stream and subtitle clips, which all copy the H.264 clip. The DVD subtitle file is the
 * one input encoded through the libraries. The reading helpers return -1, or 255 for
 * MeanDifference, when nothing usable comes back.
 */
#include "tests/engine/transcode_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include "tests/engine/media_fixtures.h"
#include "tests/support/temp_dir.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace pressa::test {
namespace {

namespace fs = std::filesystem;

// Both sources last 2 seconds, so video and sound in the clips built from them end together.
const std::string kVideo = "testsrc=size=320x240:rate=25:duration=2";
const std::string kTone = "sine=frequency=440:sample_rate=44100:duration=2";

// A Matroska file with one DVD subtitle: an opaque white bar from 0.5 s to 1.5 s. The ffmpeg
// program cannot make bitmap subtitles from text, so they are encoded here.
bool MakeDvdSubtitles(const fs::path& path) {
    // A build without the DVD subtitle encoder makes the clip fail here, before anything is
    // allocated.
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_DVD_SUBTITLE);
    if (!codec) return false;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->width = 320;
    c->height = 240;
    // Milliseconds are used throughout: the stream time base below and the packet times 500 and
    // 1000 are in the same unit.
    c->time_base = AVRational{1, 1000};
    AVFormatContext* oc = nullptr;
    // Each later step is guarded by ok, so the first failure skips the rest and falls through to
    // the common cleanup at the end.
    bool ok = avcodec_open2(c, codec, nullptr) >= 0 &&
              avformat_alloc_output_context2(&oc, nullptr, "matroska", path.c_str()) >= 0;
    AVStream* st = ok ? avformat_new_stream(oc, nullptr) : nullptr;
    ok = ok && st && avcodec_parameters_from_context(st->codecpar, c) >= 0;
    if (ok) st->time_base = AVRational{1, 1000};
    ok = ok && avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(oc, nullptr) >= 0;
    if (ok) {
        AVSubtitleRect rect{};
        // The bar covers x 60 to 259 and y 180 to 203, inside the 320x240 canvas given to the
        // encoder.
        rect.x = 60;
        rect.y = 180;
        rect.w = 200;
        rect.h = 24;
        rect.nb_colors = 4;
        rect.type = SUBTITLE_BITMAP;
        // Every pixel uses palette index 1, so the whole rectangle is a single colour.
        std::vector<uint8_t> pixels(rect.w * rect.h, 1);
        uint32_t palette[4] = {0x00000000, 0xFFFFFFFF, 0xFF000000, 0xFF808080};
        rect.data[0] = pixels.data();
        rect.linesize[0] = rect.w;
        rect.data[1] = reinterpret_cast<uint8_t*>(palette);
        AVSubtitleRect* rects[1] = {&rect};
        AVSubtitle sub{};
        // The display times are relative to sub.pts. That value is in AV_TIME_BASE microseconds,
        // so 500000 is 0.5 s and the bar shows from 0.5 s to 1.5 s.
        sub.start_display_time = 0;
        sub.end_display_time = 1000;
        sub.num_rects = 1;
        sub.rects = rects;
        sub.pts = 500000;
        std::vector<uint8_t> buf(1 << 16);
        // avcodec_encode_subtitle returns the number of bytes written, or a negative error; the n
        // > 0 test below rejects both an error and an empty result.
        const int n = avcodec_encode_subtitle(c, buf.data(), static_cast<int>(buf.size()), &sub);
        AVPacket* pkt = av_packet_alloc();
        ok = n > 0 && av_new_packet(pkt, n) >= 0;
        if (ok) {
            std::copy(buf.begin(), buf.begin() + n, pkt->data);
            // The packet repeats the same timing in the stream's 1/1000 base: a start of 0.5 s and
            // a length of 1 s.
            pkt->pts = pkt->dts = 500;
            pkt->duration = 1000;
            pkt->stream_index = 0;
            ok = av_interleaved_write_frame(oc, pkt) >= 0 && av_write_trailer(oc) >= 0;
        }
        av_packet_free(&pkt);
    }
    // This runs after success and failure alike, so the file is closed and the contexts freed
    // whichever step stopped the chain.
    if (oc) {
        avio_closep(&oc->pb);
        avformat_free_context(oc);
    }
    avcodec_free_context(&c);
    return ok;
}

// The target path is written to *out before building, so a failure can still name the file. Each
// branch returns whether its file was made.
bool Make(Clip clip, const fs::path& dir, fs::path* out) {
    auto p = [&dir](const char* name) { return dir / name; };
    switch (clip) {
        case Clip::H264AacMp4:
            *out = p("clip.mp4");
            // Uses two lavfi inputs, 320x240 H.264 in yuv420p and an AAC tone at 96k, both 2 s.
            return RunFfmpeg({"-f", "lavfi", "-i", kVideo, "-f", "lavfi", "-i", kTone, "-c:v", "libx264", "-preset",
                              "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "96k", out->string()});
        case Clip::H264Aac30Mp4:
            *out = p("clip30.mp4");
            return RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=30:duration=2", "-f", "lavfi", "-i",
                              kTone, "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac",
                              out->string()});
        case Clip::CoverMp3:
            *out = p("cover.mp3");
            // The tone is mapped as the audio and one 64x64 test picture as a video stream with
            // the attached_pic disposition. That stores the JPEG as cover art beside an ID3v2.3
            // title tag.
            return RunFfmpeg({"-f",
                              "lavfi",
                              "-i",
                              kTone,
                              "-f",
                              "lavfi",
                              "-i",
                              "testsrc=size=64x64:duration=1",
                              "-map",
                              "0:a",
                              "-map",
                              "1:v",
                              "-frames:v",
                              "1",
                              "-c:a",
                              "libmp3lame",
                              "-b:a",
                              "128k",
                              "-c:v",
                              "mjpeg",
                              "-disposition:v",
                              "attached_pic",
                              "-id3v2_version",
                              "3",
                              "-metadata",
                              "title=Song",
                              out->string()});
        // Needs the H.264 clip first; that nested ClipPath call is why the cache's mutex is
        // recursive.
        case Clip::RotatedMp4:
            *out = p("rotated.mp4");
            // 270 in the copied stream's tag is a quarter turn clockwise for players.
            return RunFfmpeg({"-i", ClipPath(Clip::H264AacMp4).string(), "-c", "copy", "-metadata:s:v:0", "rotate=270",
                              out->string()});
        case Clip::Wav:
            *out = p("tone.wav");
            return RunFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-c:a",
                              "pcm_s16le", out->string()});
        case Clip::StereoWav48k:
            *out = p("stereo48k.wav");
            // -ac 2 copies the mono sine into two channels.
            return RunFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=3", "-ac", "2",
                              "-c:a", "pcm_s16le", out->string()});
        case Clip::TransportStream:
            *out = p("clip.ts");
            return RunFfmpeg({"-i", ClipPath(Clip::H264AacMp4).string(), "-c", "copy", "-f", "mpegts", out->string()});
        // -output_ts_offset stamps the second copy 20 s later. MPEG-TS files can be joined by
        // appending their bytes, so the result reads as one stream whose timestamps jump at the
        // seam.
        case Clip::JumpingTs: {
            *out = p("jump.ts");
            const fs::path second = p("later.ts");
            if (!RunFfmpeg({"-i", ClipPath(Clip::H264AacMp4).string(), "-c", "copy", "-output_ts_offset", "20", "-f",
                            "mpegts", second.string()})) {
                return false;
            }
            std::ofstream joined(*out, std::ios::binary);
            for (const fs::path& part : {ClipPath(Clip::TransportStream), second}) {
                std::ifstream in(part, std::ios::binary);
                joined << in.rdbuf();
            }
            return joined.good();
        }
        case Clip::SrtQuoted: {
            *out = p("sub 'x':[1].srt");
            // The temporary stream is flushed and closed at the end of this statement, so the
            // exists check sees the written file.
            std::ofstream(*out) << "1\n00:00:00,500 --> 00:00:01,500\nHELLO HELLO HELLO\n\n";
            return fs::exists(*out);
        }
        case Clip::TextSubMkv:
            *out = p("textsub.mkv");
            // Every stream of both inputs is mapped; video and audio are copied and the SubRip
            // input becomes a subtitle stream.
            return RunFfmpeg({"-i", ClipPath(Clip::H264AacMp4).string(), "-i", ClipPath(Clip::SrtQuoted).string(),
                              "-map", "0", "-map", "1", "-c:v", "copy", "-c:a", "copy", "-c:s", "srt", out->string()});
        case Clip::BitmapSubMkv: {
            *out = p("bitmapsub.mkv");
            const fs::path subs = p("dvdsub.mkv");
            // ffmpeg runs only if the DVD subtitle file was made; all streams are copied into one
            // Matroska file.
            return MakeDvdSubtitles(subs) && RunFfmpeg({"-i", ClipPath(Clip::H264AacMp4).string(), "-i", subs.string(),
                                                        "-map", "0", "-map", "1", "-c", "copy", out->string()});
        }
        case Clip::DataStreamMov:
            *out = p("timecode.mov");
            // The -timecode option makes the MOV muxer add a timecode data track beside the copied
            // streams.
            return RunFfmpeg(
                {"-i", ClipPath(Clip::H264AacMp4).string(), "-c", "copy", "-timecode", "00:00:00:00", out->string()});
        case Clip::UnknownVideoAvi: {
            *out = p("unknown.avi");
            // The muxer refuses a made-up tag, so the MPEG-4 tag of a real file is replaced.
            const fs::path real = p("mpeg4.avi");
            if (!RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1", "-f", "lavfi", "-i",
                            "sine=duration=1", "-c:v", "mpeg4", "-c:a", "pcm_s16le", real.string()})) {
                return false;
            }
            std::ifstream in(real, std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // The replacement keeps the length, so chunk sizes and offsets in the file stay valid.
            // Searching again from the same position cannot loop, because the new bytes never
            // match.
            for (size_t at = bytes.find("FMP4"); at != std::string::npos; at = bytes.find("FMP4", at)) {
                bytes.replace(at, 4, "QQZZ");
            }
            std::ofstream(*out, std::ios::binary) << bytes;
            return true;
        }
        case Clip::TruncatedMp4: {
            *out = p("truncated.mp4");
            const fs::path whole = p("whole.mp4");
            // The MP4 muxer writes its index after the media unless told otherwise. Keeping the
            // first half of the bytes therefore leaves media with no index.
            if (!RunFfmpeg({"-f", "lavfi", "-i", kVideo, "-c:v", "libx264", "-preset", "ultrafast", whole.string()})) {
                return false;
            }
            std::ifstream in(whole, std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::ofstream(*out, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
            return true;
        }
    }
    // Reached only for a value outside the listed enumerators.
    return false;
}

}  // namespace

// Returns a reference into the map, which stays valid because std::map nodes never move when
// others are inserted.
const std::filesystem::path& ClipPath(Clip clip) {
    static std::recursive_mutex mutex;
    static TempDir dir("pressa-transcode-media");
    static std::map<Clip, fs::path> made;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    auto it = made.find(clip);
    if (it != made.end()) return it->second;
    fs::path path;
    // A failed clip's path is cached all the same, so later requests get it back without trying
    // again or reporting again.
    if (!Make(clip, dir.path(), &path)) ADD_FAILURE() << "could not make the test clip " << path;
    return made.emplace(clip, path).first->second;
}

std::vector<std::string> DecodeGrayFrames(const std::filesystem::path& file, int w, int h) {
    // ffmpeg writes raw gray bytes of the first video stream to standard output. Passthrough keeps
    // each decoded picture as one output picture, with none repeated or dropped.
    const std::string raw = CaptureProgram(
        {"ffmpeg", "-nostdin", "-v", "error", "-i", file.string(), "-map", "0:v:0", "-fps_mode", "passthrough", "-vf",
         "scale=" + std::to_string(w) + ":" + std::to_string(h) + ",format=gray", "-f", "rawvideo", "-"});
    std::vector<std::string> frames;
    // The cast to size_t comes before the multiply, so large sizes do not overflow int. At 320x240
    // each picture is 76800 bytes, and a trailing partial picture is dropped.
    const size_t size = static_cast<size_t>(w) * h;
    for (size_t at = 0; at + size <= raw.size(); at += size) frames.push_back(raw.substr(at, size));
    return frames;
}

std::vector<std::string> StreamCodecs(const std::filesystem::path& file) {
    // A transport stream lists its streams once more under its program: keep each index once.
    std::istringstream out(CaptureProgram(
        {"ffprobe", "-v", "error", "-show_entries", "stream=index,codec_name", "-of", "csv=p=0", file.string()}));
    // ffprobe prints lines of the form index,codec_name. Keying the map by the leading number
    // drops repeated indexes and sorts them, and lines without a comma are skipped.
    std::map<int, std::string> byIndex;
    for (std::string line; std::getline(out, line);) {
        const size_t comma = line.find(',');
        if (comma != std::string::npos) byIndex[std::atoi(line.c_str())] = line.substr(comma + 1);
    }
    std::vector<std::string> codecs;
    for (const auto& [index, codec] : byIndex) codecs.push_back(codec);
    return codecs;
}

int CountPackets(const std::filesystem::path& file, const std::string& type) {
    // A type such as "v" becomes "v:0", the first stream of that type. -count_packets reads the
    // whole file to count them; a file with no such stream prints nothing, which gives -1.
    const std::string out =
        CaptureProgram({"ffprobe", "-v", "error", "-select_streams", type + ":0", "-count_packets", "-show_entries",
                        "stream=nb_read_packets", "-of", "csv=p=0", file.string()});
    return out.empty() ? -1 : std::atoi(out.c_str());
}

double DurationSeconds(const std::filesystem::path& file) {
    // The container's duration is read from the format section; empty output gives -1.
    const std::string out =
        CaptureProgram({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file.string()});
    return out.empty() ? -1 : std::atof(out.c_str());
}

// Compares bytes as unsigned values, so a byte of 200 is not read as negative. For a = {10, 20}
// and b = {13, 16} the result is (3 + 4) / 2 = 3.5. Pictures of different sizes, or an empty range
// after clamping to a's size, give 255, the largest possible difference.
double MeanDifference(const std::string& a, const std::string& b, size_t from, size_t to) {
    to = std::min(to, a.size());
    if (a.size() != b.size() || from >= to) return 255;
    double sum = 0;
    for (size_t i = from; i < to; ++i) {
        sum += std::abs(static_cast<int>(static_cast<uint8_t>(a[i])) - static_cast<int>(static_cast<uint8_t>(b[i])));
    }
    return sum / static_cast<double>(to - from);
}

}  // namespace pressa::test
