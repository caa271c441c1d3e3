#pragma once
// Encoder parameters built from the option record, and what the engine knows per codec:
// accepted sample rates and channel counts, bit-rate fitting for MP2/MP3/AC-3, the
// frame-rate sanity rule and the reading of a stream's rotation.
#include <cstdint>
#include <vector>

#include "engine/convert_param.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

class MCDeMuxerBase;

// Codec parameters (new, owned by the caller), time base and option dictionary (owned by the
// caller) for the encoder of one output stream fed from `input`. 0, AVERROR(EINVAL) for a
// codec without encoder (unless it copies the input's own codec) or of another media type,
// AVERROR(ENOMEM).
int BuildEncoderParameters(const MCConvertParam& param, AVCodecID defaultCodecId, const AVStream* input,
                           AVCodecParameters** outParams, AVDictionary** outOptions, AVRational* outTimeBase);

// The audio part of BuildEncoderParameters: fills params (codec id already set) from the input.
void BuildAudioEncoderParameters(const MCConvertParam& param, AVCodecParameters* params, const AVCodecParameters* input,
                                 AVRational* outTimeBase, AVDictionary** options);

// Fits a requested bit rate, sample rate and channel count to what the codec can encode.
void FixAudioEncoderParams(int codecId, int64_t& bitRate, int& sampleRate, int& channels);

namespace pressa::engine {

// The default bit rate (bit/s) for a codec at a sample rate when none is requested; MP2 and
// MP3 may move the sample rate to one their MPEG version defines.
int64_t DefaultAudioBitRate(int codecId, int& sampleRate);

}  // namespace pressa::engine

// Ascending lists of what an audio encoder accepts; empty for no encoder.
std::vector<int32_t> GetAudioSampleRates(const AVCodec* encoder);
std::vector<int32_t> GetAudioSampleRates(const char* encoderName);
std::vector<int32_t> GetAudioChannelCounts(const AVCodec* encoder);
std::vector<int32_t> GetAudioChannelCounts(const char* encoderName);

// A frame rate made consistent with the stream's real frame rate (inverted when one is below
// and the other above 1 frame/s; above 240 frames/s gives 30/1).
AVRational NormalizeFrameRate(const AVStream* stream, AVRational rate);

// Clockwise rotation of the stream's display matrix in degrees, [0, 360); 0 without one.
double GetStreamRotation(const AVStream* stream);

// Copies an opened encoder's side data, parameters, time base and frame rate onto its stream.
void ApplyEncoderToStream(AVStream* stream, const AVCodecContext* encoder);

// Merges the input's tags into param.metadata (entries the caller set win) and writes them
// to the output container, as UTF-8 or, for wav/aac outputs, GB18030. Returns the result of
// the last dictionary copy.
int CopyMetadataToOutput(MCConvertParam& param, const MCDeMuxerBase& demuxer, AVFormatContext* output);
