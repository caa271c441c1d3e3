#pragma once
// Owned FFmpeg objects: one std::unique_ptr type per object with its matching free call, so
// that every exit path lets go of what it made. A raw pointer to one of these objects only
// ever borrows it.
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

namespace pressa::av {

// Frees with the FFmpeg call that takes the address of the pointer (most of them do).
template <typename T, void (*Free)(T**)>
struct FreeByAddress {
    void operator()(T* p) const { Free(&p); }
};
// A muxer's context; the file it writes is closed with it unless the format opens none.
struct OutputFormatFree {
    void operator()(AVFormatContext* p) const {
        if (p->oformat && !(p->oformat->flags & AVFMT_NOFILE)) avio_closep(&p->pb);
        avformat_free_context(p);
    }
};
struct AudioFifoFree {
    void operator()(AVAudioFifo* p) const { av_audio_fifo_free(p); }
};

using FramePtr = std::unique_ptr<AVFrame, FreeByAddress<AVFrame, av_frame_free>>;
using PacketPtr = std::unique_ptr<AVPacket, FreeByAddress<AVPacket, av_packet_free>>;
using DictionaryPtr = std::unique_ptr<AVDictionary, FreeByAddress<AVDictionary, av_dict_free>>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, FreeByAddress<AVCodecContext, avcodec_free_context>>;
using CodecParametersPtr =
    std::unique_ptr<AVCodecParameters, FreeByAddress<AVCodecParameters, avcodec_parameters_free>>;
// A demuxer's context, opened with avformat_open_input (or allocated for it).
using InputFormatPtr = std::unique_ptr<AVFormatContext, FreeByAddress<AVFormatContext, avformat_close_input>>;
using OutputFormatPtr = std::unique_ptr<AVFormatContext, OutputFormatFree>;
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, FreeByAddress<AVFilterGraph, avfilter_graph_free>>;
// Frees the whole list from this entry on.
using FilterInOutPtr = std::unique_ptr<AVFilterInOut, FreeByAddress<AVFilterInOut, avfilter_inout_free>>;
using BitStreamFilterPtr = std::unique_ptr<AVBSFContext, FreeByAddress<AVBSFContext, av_bsf_free>>;
using ResamplerPtr = std::unique_ptr<SwrContext, FreeByAddress<SwrContext, swr_free>>;
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AudioFifoFree>;

// Lends an owned object to FFmpeg calls that take the address of the caller's pointer
// (AVDictionary**, AVFormatContext**, SwrContext**, ...) and takes back whatever they leave
// there: the same object, a new one, or null when a call freed it (as avformat_open_input does
// on failure). The handle owns the object again when the loan ends: at the end of the full
// expression for a call argument, at the end of the scope for a named loan. Meanwhile the
// handle itself is empty and is not read.
template <typename T, typename D>
class InOutPtr {
public:
    explicit InOutPtr(std::unique_ptr<T, D>& owner) : owner_(owner), raw_(owner.release()) {}
    ~InOutPtr() { owner_.reset(raw_); }
    InOutPtr(const InOutPtr&) = delete;
    InOutPtr& operator=(const InOutPtr&) = delete;

    operator T**() { return &raw_; }

private:
    std::unique_ptr<T, D>& owner_;
    T* raw_;
};

}  // namespace pressa::av
