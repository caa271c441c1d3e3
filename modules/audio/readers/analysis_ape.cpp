/*
 * Converts an APE file to WAV. Convert opens the output, and ApeDecoder::Run demuxes and decodes
 * the file with FFmpeg. Run writes a WAV header sized from the stream's announced length before
 * any sample, then interleaves every decoded frame behind it. The header is never rewritten, so
 * Run fails unless the decoded frame count equals the announced one exactly, and Convert deletes
 * the output on any failure. running_ is shared with Cancel and is read before each packet.
 */
#include "modules/audio/readers/analysis_ape.h"

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "modules/audio/readers/sa_file.h"
#include "modules/audio/readers/wav_writer.h"
#include "platform/ffmpeg/av_handles.h"

extern "C" {
#include <libavutil/samplefmt.h>

using pressa::audio::BuildWavHeader;
using pressa::audio::kMaxWavDataSize;
}

namespace {

// Decodes into the open output; the WAV header is written first for the sample count the
// APE header announces, and the decoded count must come out the same.
class ApeDecoder {
public:
    ApeDecoder(const std::atomic<bool>& running, CSAFile& out) : running_(running), out_(out) {}

    bool Run(const std::string& path) {
        const AVInputFormat* ape = av_find_input_format("ape");
        AVFormatContext* raw = nullptr;
        // The demuxer is forced to APE, so a file in another format fails to open here instead of
        // being probed.
        if (ape == nullptr || avformat_open_input(&raw, path.c_str(), ape, nullptr) < 0) return false;
        // The handle takes ownership right after a successful open, so every later early return
        // closes the input.
        pressa::av::InputFormatPtr format(raw);
        const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (index < 0) return false;
        const AVStream* stream = format->streams[index];
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (codec == nullptr) return false;
        codec_.reset(avcodec_alloc_context3(codec));
        if (!codec_ || avcodec_parameters_to_context(codec_.get(), stream->codecpar) < 0 ||
            avcodec_open2(codec_.get(), codec, nullptr) < 0) {
            return false;
        }
        // The header goes out before the packet loop, with stream->duration taken as the frame
        // count.
        if (!PrepareLayout(stream->duration)) return false;

        pressa::av::PacketPtr packet(av_packet_alloc());
        frame_.reset(av_frame_alloc());
        if (!packet || !frame_) return false;
        for (;;) {
            // A cancel is seen between packets; the run returns false and Convert deletes the
            // output.
            if (!running_.load()) return false;
            const int rc = av_read_frame(format.get(), packet.get());
            if (rc == AVERROR_EOF) break;
            if (rc < 0) return false;
            // Packets of other streams are skipped but still unreferenced.
            const bool ours = packet->stream_index == index;
            const bool ok = !ours || (avcodec_send_packet(codec_.get(), packet.get()) >= 0 && Drain());
            av_packet_unref(packet.get());
            if (!ok) return false;
        }
        // A null packet puts the decoder into draining, so the frames it still holds are written
        // too.
        if (avcodec_send_packet(codec_.get(), nullptr) < 0 || !Drain()) return false;
        if (decodedFrames_ != expectedFrames_) return false;
        const uint8_t pad = 0;
        // RIFF chunks are padded to an even length: 3 mono 8-bit frames give 3 data bytes, so one
        // zero byte follows.
        return (dataSize_ & 1) == 0 || out_.Write(&pad, 1) == 1;
    }

private:
    bool PrepareLayout(int64_t totalFrames) {
        channels_ = codec_->ch_layout.nb_channels;
        // The packed form is compared, so the planar and interleaved variants of a format map to
        // the same depth; S32 is written as 24-bit when the decoder reports 24 raw bits.
        switch (av_get_packed_sample_fmt(codec_->sample_fmt)) {
            case AV_SAMPLE_FMT_U8:
                bits_ = 8;
                break;
            case AV_SAMPLE_FMT_S16:
                bits_ = 16;
                break;
            case AV_SAMPLE_FMT_S32:
                bits_ = codec_->bits_per_raw_sample == 24 ? 24 : 32;
                break;
            default:
                return false;
        }
        if (channels_ <= 0 || codec_->sample_rate <= 0 || totalFrames <= 0 || totalFrames == AV_NOPTS_VALUE) {
            return false;
        }
        expectedFrames_ = static_cast<uint64_t>(totalFrames);
        // Example: 1000 frames of stereo 16-bit give 1000*2*2 = 4000 data bytes; a total above
        // kMaxWavDataSize refuses the run before anything is written.
        const uint64_t bytes = expectedFrames_ * static_cast<uint64_t>(channels_) * static_cast<uint64_t>(bits_ / 8);
        if (bytes > kMaxWavDataSize) return false;
        dataSize_ = bytes;
        const auto header =
            BuildWavHeader(channels_, static_cast<uint32_t>(codec_->sample_rate), bits_, static_cast<uint32_t>(bytes));
        return out_.Write(header.data(), header.size()) == header.size();
    }

    bool Drain() {
        for (;;) {
            const int rc = avcodec_receive_frame(codec_.get(), frame_.get());
            // EAGAIN means the decoder needs another packet and EOF means it is fully drained;
            // both end this call successfully.
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
            if (rc < 0) return false;
            const bool ok = WriteFrame(*frame_);
            av_frame_unref(frame_.get());
            if (!ok) return false;
        }
    }

    // Interleaves one decoded frame into little-endian WAV samples of bits_ bits.
    bool WriteFrame(const AVFrame& frame) {
        const auto count = static_cast<uint64_t>(frame.nb_samples);
        // Rejects a frame whose channel count differs, or one that would take the total past the
        // announced count; since this check keeps decodedFrames_ at or below expectedFrames_, the
        // subtraction cannot wrap.
        if (frame.ch_layout.nb_channels != channels_ || count > expectedFrames_ - decodedFrames_) return false;
        const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame.format)) != 0;
        const int inBytes = av_get_bytes_per_sample(static_cast<AVSampleFormat>(frame.format));
        const int outBytes = bits_ / 8;
        buffer_.resize(static_cast<size_t>(count) * static_cast<size_t>(channels_) * static_cast<size_t>(outBytes));
        uint8_t* dst = buffer_.data();
        for (uint64_t i = 0; i < count; ++i) {
            for (int c = 0; c < channels_; ++c) {
                // Planar frames keep one plane per channel; interleaved frames keep every channel
                // in plane 0, with sample i of channel c at (i*channels+c)*inBytes.
                const uint8_t* src = planar ? frame.extended_data[c] + i * static_cast<uint64_t>(inBytes)
                                            : frame.extended_data[0] +
                                                  (i * static_cast<uint64_t>(channels_) + static_cast<uint64_t>(c)) *
                                                      static_cast<uint64_t>(inBytes);
                if (bits_ == 24) {
                    int32_t v;
                    std::memcpy(&v, src, 4);
                    // Example: 0x12345600 becomes 0x123456, written as the bytes 56 34 12.
                    v >>= 8;  // the decoder left-justifies 24-bit samples in 32 bits
                    dst[0] = static_cast<uint8_t>(v);
                    dst[1] = static_cast<uint8_t>(v >> 8);
                    dst[2] = static_cast<uint8_t>(v >> 16);
                } else {
                    std::memcpy(dst, src, static_cast<size_t>(outBytes));  // host order is little-endian
                }
                dst += outBytes;
            }
        }
        decodedFrames_ += count;
        return out_.Write(buffer_.data(), buffer_.size()) == buffer_.size();
    }

    const std::atomic<bool>& running_;
    CSAFile& out_;
    pressa::av::CodecContextPtr codec_;
    pressa::av::FramePtr frame_;
    std::vector<uint8_t> buffer_;
    int channels_ = 0;
    int bits_ = 0;
    uint64_t expectedFrames_ = 0;
    uint64_t decodedFrames_ = 0;
    uint64_t dataSize_ = 0;
};

}  // namespace

int CAnalysisApe::Open(const char* path) {
    path_ = path ? path : "";
    return 0;
}

int CAnalysisApe::Cancel(bool cancel) {
    // running_ starts true; Cancel(true) clears it and Cancel(false) sets it again, so the object
    // can run again after a cancel.
    running_.store(!cancel);
    return 0;
}

bool CAnalysisApe::Convert(const char* outPath) {
    if (outPath == nullptr) return false;
    CSAFile out;
    if (out.Open(outPath, CSAFile::kWrite) != 0) return false;
    ApeDecoder decoder(running_, out);
    bool ok = decoder.Run(path_);
    // Close runs even after a failed decode, and a failed close also fails the conversion.
    ok = out.Close() && ok;
    if (!ok) unlink(outPath);
    return ok;
}
