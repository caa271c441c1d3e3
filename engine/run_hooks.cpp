/*
 * Implements three hooks that run before each state step and may rewrite curState and nextState to
 * steer the machine. ConvertHook reports progress and thins out pictures when the frame-rate
 * factor is below 1. MergeHook chains several inputs into one output: when an input ends it drains
 * the decoders, opens the next input and shifts timestamps by a growing offset, while the encoders
 * carry on. UpEndHook plays the input backwards in windows: it seeks before each window's end,
 * stacks the decoded frames, then pops them into Convert and moves the window earlier. Every hook
 * stops the machine once the converter's running flag is zero.
 */
#include "engine/run_hooks.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/codec_params.h"
#include "engine/converter.h"
#include "engine/engine_text.h"
#include "engine/pipeline_states.h"
#include "services/text.h"

using pressa::engine::kMaxReverseWindowBytes;
using pressa::engine::kMCMediaTypeCount;
using pressa::engine::NextDrainType;
using enum pressa::engine::MCStateId;

namespace {

constexpr int kVideo = AVMEDIA_TYPE_VIDEO;
constexpr int kAudio = AVMEDIA_TYPE_AUDIO;
constexpr int kSubtitle = AVMEDIA_TYPE_SUBTITLE;

// Gives the duration in AV_TIME_BASE units, or AV_NOPTS_VALUE when there is no demuxer or format
// context.
int64_t InputDuration(const MCStateMachine* m) {
    const AVFormatContext* fmt = m->demuxer ? m->demuxer->formatContext.get() : nullptr;
    return fmt ? fmt->duration : AV_NOPTS_VALUE;
}

// Zero and an unknown duration both count as having no duration.
bool HasDuration(int64_t d) { return d != 0 && d != AV_NOPTS_VALUE; }

// Reports (done, input duration), or bytes read against the input's size without a duration.
void Report(MCConverter* c, bool convert, const std::wstring& name, const MCStateMachine* m, int64_t done) {
    const int64_t duration = InputDuration(m);
    // Without a duration, progress falls back to bytes read against the file size, and the done
    // argument is ignored.
    const int64_t d = HasDuration(duration) ? done : m->bytesRead;
    const int64_t total = HasDuration(duration) ? duration : m->inputSize;
    if (convert) c->ReportConvertProgress(name, d, total);
    else c->ReportReadProgress(name, d, total);
}

bool IsCover(const AVStream* st) { return st && (st->disposition & AV_DISPOSITION_ATTACHED_PIC); }

// Falls back to 25/1 when the guessed rate has a non-positive numerator or denominator.
AVRational GuessedRate(MCStateMachine* m, AVStream* st) {
    AVRational rate = NormalizeFrameRate(st, av_guess_frame_rate(m->demuxer->formatContext.get(), st, nullptr));
    return rate.num > 0 && rate.den > 0 ? rate : AVRational{25, 1};
}

// The static_cast relies on the kStateDeMux slot holding a StateDeMux.
StateDeMux* DeMuxState(MCStateMachine* m) { return static_cast<StateDeMux*>(m->State(kStateDeMux)); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// ConvertHook

int ConvertHook::StatePrepare(MCStateMachine* m) {
    // At Init the hook works out frameInterval = 1 / (rate × factor), with a factor of 0 or below
    // treated as 1. Example: at 30 fps with factor 0.5, 1/30 divided by 1/2 gives 1/15 s.
    if (m->curState == kStateInit) {
        name = PathFromOs(m->inputPath);
        if (AVStream* st = m->inStreams[kVideo]; st && m->demuxer && m->demuxer->formatContext) {
            const double factor = m->param.frameRateFactor;
            dropPictures = factor > 0 && factor < 1;
            frameInterval = av_div_q(av_inv_q(GuessedRate(m, st)), av_d2q(factor > 0 ? factor : 1, 1000));
            // frameInterval is later used as a time base for rescaling, so a zero part is replaced
            // by 1/1.
            if (frameInterval.num == 0 || frameInterval.den == 0) frameInterval = AVRational{1, 1};
        }
    } else if (m->curState == kStateDeMux) {
        // The countdown reports once every progressStep + 1 demux steps rather than on every
        // packet.
        if (--readCountdown < 0) {
            readCountdown = m->param.progressStep;
            Report(converter, false, name, m, m->readPosition);
            const int t = m->curType;
            // When a packet goes straight to Mux through stream copy, reading it is also
            // converting it. Convert progress therefore comes from the packet's dts in the output
            // stream's time base.
            if (m->nextState == kStateMux && t >= 0 && t < kMCMediaTypeCount && m->streamCopy[t] && m->outStreams[t]) {
                Report(converter, true, name, m,
                       av_rescale_q(m->packet->dts, m->outStreams[t]->time_base, AV_TIME_BASE_Q));
            }
        }
    } else if (m->curState == kStateDeCode && m->nextState == kStateConvert && m->curType == kVideo && dropPictures &&
               m->frame->pts != AV_NOPTS_VALUE && m->inStreams[kVideo]) {
        // Whole intervals: at half the rate pictures 0, 2, 4 ... are kept.
        const AVRational tb = m->inStreams[kVideo]->time_base;
        // The picture's index is the number of whole intervals in its pts. Example: with time base
        // 1/30 and interval 1/15, pts 0, 1, 2 and 3 give indexes 0, 0, 1 and 1; only the first
        // picture of each index is kept.
        const int64_t index = av_rescale_q_rnd(m->frame->pts, tb, frameInterval, AV_ROUND_DOWN);
        if (index > lastFrameIndex) {
            lastFrameIndex = index;
            // A kept picture takes the start of its interval, the output slot it was kept for:
            // at its own time it could round to the next slot, leaving a gap the constant-rate
            // stage fills with a repeat while the next kept picture lands on a taken slot.
            m->frame->pts = av_rescale_q(index, frameInterval, tb);
        } else {
            // A dropped picture is cleared, and the states are set as if Convert had just run, so
            // the machine goes straight back to DeCode.
            av_frame_unref(m->frame.get());
            m->curState = kStateConvert;
            m->nextState = kStateDeCode;
        }
    } else if (m->curState == kStateEnCode && m->nextState == kStateMux) {
        // Encode progress uses the packet's dts in the encoder's time base.
        if (--encodeCountdown < 0) {
            encodeCountdown = m->param.progressStep;
            const int t = m->curType;
            if (t >= 0 && t < kMCMediaTypeCount && m->encoders[t] && m->encoders[t]->codecContext) {
                Report(converter, true, name, m,
                       av_rescale_q(m->packet->dts, m->encoders[t]->codecContext->time_base, AV_TIME_BASE_Q));
            }
        }
    }
    // Checked after every step, so clearing running stops the machine at the next step.
    if (converter->running == 0) m->Stop();
    return 0;
}

// ---------------------------------------------------------------------------------------------
// MergeHook

MergeHook::MergeHook(MCConverter* owner, std::vector<std::string> list, std::string output, int64_t end)
    : converter(owner), inputs(std::move(list)), outputPath(std::move(output)), limit(end) {}

// A type is counted only once. doneTypes reaching kMCMediaTypeCount means every type is past the
// limit or has no input.
void MergeHook::MarkDone(int type) {
    if (type < 0 || type >= kMCMediaTypeCount || typeDone[type]) return;
    typeDone[type] = 1;
    ++doneTypes;
}

int MergeHook::StatePrepare(MCStateMachine* m) {
    // The handler is told of each step, with the input index and the state coming next.
    if (converter->handler) converter->handler->OnMergeFile(currentIndex, m->nextState, converter);
    const bool lastInput = currentIndex + 1 >= static_cast<int32_t>(inputs.size());
    // Before Init, stream copy is switched off and timestamp fixing is switched on.
    if (m->nextState == kStateInit) {
        m->param.allowStreamCopy = 0;
        m->param.fixTimestamps = 1;
    } else if (m->curState == kStateDeMux && m->nextState == kStateDeCode) {
        if (--readCountdown < 0) {
            readCountdown = m->param.progressStep;
            const int t = m->curType;
            if (t >= 0 && t < kMCMediaTypeCount && m->inStreams[t]) {
                Report(converter, false, name, m,
                       av_rescale_q(m->packet->dts, m->inStreams[t]->time_base, AV_TIME_BASE_Q));
            }
        }
    } else if (m->nextState == kStateFlush && doneTypes != kMCMediaTypeCount && !lastInput) {
        // The current input has ended; its decoders are drained and the next one is opened.
        // The encoders go on across inputs.
        converter->ReportConvertProgress(name, 100, 100);
        converter->ReportReadProgress(name, 100, 100);
        // From DeMux or EnCode, the hook picks the next type after flushCursor below subtitles
        // that has both an encoder and a decoder. flushCursor moves forward, so each type is
        // drained once per input. When no type is left, the index advances and the machine returns
        // to Init, where the next input is opened.
        if (m->curState == kStateDeMux || m->curState == kStateEnCode) {
            m->curType = -1;
            for (int t = flushCursor + 1; t < kSubtitle; ++t) {
                if (m->encoders[t] && m->decoders[t]) {
                    m->curType = t;
                    break;
                }
            }
            if (m->curType >= 0) {
                const int t = m->curType;
                flushCursor = t;
                // An empty packet carrying the stream's index, sent to DeCode, is the drain
                // signal.
                av_packet_unref(m->packet.get());
                m->packet->stream_index = m->inStreams[t] ? m->inStreams[t]->index : 0;
                m->curState = kStateFlush;
                m->nextState = kStateDeCode;
                // For cover art, the attached picture is sent again, stamped with -timeOffset
                // converted into the stream's time base.
                if (t == kVideo && IsCover(m->inStreams[kVideo]) && IsCover(m->outStreams[kVideo]) &&
                    av_packet_ref(m->packet.get(), &m->inStreams[kVideo]->attached_pic) == 0) {
                    m->packet->stream_index = m->inStreams[kVideo]->index;
                    m->packet->pts = m->packet->dts =
                        av_rescale_q(-timeOffset, AV_TIME_BASE_Q, m->inStreams[kVideo]->time_base);
                }
            } else {
                ++currentIndex;
                m->curState = kStateInit;
                m->nextState = kStateDeMux;
            }
        } else if (m->curState == kStateDeCode && (m->curType == kVideo || m->curType == kSubtitle)) {
            m->curState = kStateFlush;
            m->nextState = kStateDeMux;
        } else if (m->curState == kStateDeCode && m->curType == kAudio) {
            if (m->audioConvert) m->audioConvert->Drain();
            m->curState = kStateFlush;
            m->nextState = kStateConvert;
        } else if (m->curState == kStateConvert) {
            m->curState = kStateFlush;
            m->nextState = kStateDeMux;
        }
    } else if (m->curState == kStateConvert) {
        const int t = m->curType;
        // OpenNextInput sets fillGaps to 1 for each input. Here it is cleared on the first sound
        // frame unless fillAudioGaps asks for gap filling.
        if (t == kAudio && !m->param.fillAudioGaps && m->audioConvert) m->audioConvert->fillGaps = 0;
        if (m->nextState == kStateEnCode && t >= 0 && t < kMCMediaTypeCount && m->encoders[t]) {
            const AVRational etb = m->encoders[t]->codecContext->time_base;
            int64_t at = 0;
            if (t == kSubtitle) {
                // Subtitle pts is in AV_TIME_BASE units, so timeOffset is added to it directly.
                if (m->subtitle.pts != AV_NOPTS_VALUE) m->subtitle.pts += timeOffset;
                at = m->subtitle.pts;
                maxEnd[kSubtitle] = std::max(maxEnd[kSubtitle], at);
            } else if (t == kVideo) {
                // The frame's pts is read in the encoder time base and shifted by timeOffset in
                // microseconds. Example: with etb 1/25, pts 50 and an offset of 10,000,000, at
                // becomes 12,000,000 and pts becomes 300.
                at = timeOffset + av_rescale_q(m->frame->pts, etb, AV_TIME_BASE_Q);
                m->frame->pts = av_rescale_q(at, AV_TIME_BASE_Q, etb);
                maxEnd[kVideo] = std::max(maxEnd[kVideo], m->frame->pts);
            } else if (t == kAudio) {
                m->frame->pts += av_rescale_q(timeOffset, AV_TIME_BASE_Q, etb);
                // maxEnd[kAudio] holds the end (pts plus sample count) of the latest frame that
                // was not behind it. at is that end in microseconds, so the limit is checked
                // against where the sound ends.
                if (m->frame->pts >= maxEnd[kAudio]) maxEnd[kAudio] = m->frame->pts + m->frame->nb_samples;
                at = av_rescale_q(maxEnd[kAudio], etb, AV_TIME_BASE_Q);
            }
            // Past the limit, the frame is dropped and its type marked done, and the states are
            // set as if it had been encoded. Once all types are done, the machine heads into Flush
            // with doneTypes full, which skips the per-input branch above, so the ordinary flush
            // ends the run.
            if (at > limit) {
                av_frame_unref(m->frame.get());
                avsubtitle_free(&m->subtitle);
                m->curState = kStateEnCode;
                m->nextState = t == kSubtitle ? kStateDeCode : kStateConvert;
                MarkDone(t);
                if (doneTypes == kMCMediaTypeCount) {
                    m->curState = kStateDeMux;
                    m->nextState = kStateFlush;
                }
            } else {
                // With cover-art output only the very first picture is kept; later ones are
                // dropped and the machine returns to DeMux.
                if (t == kVideo && IsCover(m->outStreams[kVideo])) {
                    if (!firstCoverFrame) {
                        av_frame_unref(m->frame.get());
                        m->curState = kStateDeCode;
                        m->nextState = kStateDeMux;
                    }
                    firstCoverFrame = 0;
                }
                if (--convertCountdown < 0) {
                    convertCountdown = m->param.progressStep;
                    // Progress is reported within the current input by subtracting its offset.
                    Report(converter, true, name, m, at - timeOffset);
                }
            }
        }
    }
    // This covers both the first start and the return to Init set above after an input ends.
    if (m->curState == kStateInit && m->nextState == kStateDeMux) {
        if (OpenNextInput(m) < 0) m->nextState = kStateError;
    }
    if (converter->running == 0) m->Stop();
    return 0;
}

int MergeHook::OpenNextInput(MCStateMachine* m) {
    // State that belongs to one input is reset before the next input is opened.
    flushCursor = -1;
    if (m->imageConvert) {
        m->imageConvert->settings.burnSource.clear();
        m->imageConvert->settings.streamRotation = 0;
    }
    converter->lastConvertDone = converter->lastReadDone = 0;
    converter->lastConvertTotal = converter->lastReadTotal = 1;

    // For each input after the first, the offset grows by the longer of read position and
    // duration, plus a gap that defaults to 100000 µs when mergeGaps has no entry. Example: a 5 s
    // input read to 5.02 s adds 5,020,000 + 100,000.
    if (currentIndex > 0 && m->demuxer && m->demuxer->formatContext) {
        AVFormatContext* ended = m->demuxer->formatContext.get();
        // A negative or unknown duration is replaced by the read position.
        if (ended->duration < 0 || ended->duration == AV_NOPTS_VALUE) ended->duration = m->readPosition;
        const int64_t length = std::max(m->readPosition, ended->duration);
        const size_t gapIndex = static_cast<size_t>(currentIndex - 1);
        const int64_t gap = gapIndex < m->param.mergeGaps.size() ? m->param.mergeGaps[gapIndex] : 100000;
        timeOffset += length + gap;
    }
    m->readPosition = 0;
    m->bytesRead = 0;
    av_packet_unref(m->packet.get());
    if (m->frame) av_frame_unref(m->frame.get());
    avsubtitle_free(&m->subtitle);
    // The demuxer, decoders and input streams are released. Encoders and output streams stay, so
    // the output continues.
    m->demuxer.reset();
    for (auto& d : m->decoders) d.reset();
    for (auto& s : m->inStreams) s = nullptr;
    std::fill(std::begin(typeDone), std::end(typeDone), 0);
    doneTypes = 0;

    // An index out of range returns EINVAL, which StatePrepare turns into the Error state.
    if (currentIndex < 0 || currentIndex >= static_cast<int32_t>(inputs.size())) return AVERROR(EINVAL);
    const std::string& path = inputs[currentIndex];
    name = EngineUtf8ToWide(path);
    m->demuxer = std::make_unique<MCDeMuxerBase>();
    m->demuxer->runningFlag = &converter->running;
    m->demuxer->ownFileOnly = 1;
    int ret = m->demuxer->InitDeMuxer(path.c_str(), nullptr);
    if (ret < 0) return ret;
    m->inputSize = GetFileSize64(name);
    // The demuxer's timestamp bookkeeping restarts for the new file.
    DeMuxState(m)->Reset();

    AVFormatContext* fmt = m->demuxer->formatContext.get();
    auto streamAt = [fmt](int idx) {
        return idx >= 0 && static_cast<unsigned>(idx) < fmt->nb_streams ? fmt->streams[idx] : nullptr;
    };
    // With cover-art output, once the first cover frame has been written, later inputs get no
    // video stream, so their video type is marked done below.
    if (firstCoverFrame || !IsCover(m->outStreams[kVideo]))
        m->inStreams[kVideo] = streamAt(m->demuxer->videoStreamIndex);
    m->inStreams[kAudio] = streamAt(m->demuxer->audioStreamIndex);
    // A subtitle stream is used only when its text or bitmap kind matches the output's. A text
    // subtitle that cannot be used that way is burned into the picture from this path instead.
    if (m->param.keepSubtitle) {
        AVStream* sub = streamAt(m->demuxer->subtitleStreamIndex);
        if (sub) {
            const AVCodecDescriptor* in = avcodec_descriptor_get(sub->codecpar->codec_id);
            const bool inText = in && (in->props & AV_CODEC_PROP_TEXT_SUB);
            AVStream* out = m->outStreams[kSubtitle];
            const AVCodecDescriptor* od = out ? avcodec_descriptor_get(out->codecpar->codec_id) : nullptr;
            const bool outText = od && (od->props & AV_CODEC_PROP_TEXT_SUB);
            if (out && inText == outText) {
                m->inStreams[kSubtitle] = sub;
            } else if (inText && m->imageConvert) {
                m->imageConvert->settings.burnSource = path;
            }
        }
    }

    // startTime starts at the container start and is lowered to the earliest start among the
    // streams that get a decoder.
    m->startTime = fmt->start_time != AV_NOPTS_VALUE ? fmt->start_time : 0;
    for (int t : {kVideo, kAudio, kSubtitle}) {
        AVStream* st = m->inStreams[t];
        if (!st || !m->outStreams[t] || !m->encoders[t]) continue;
        m->decoders[t] = std::make_unique<MCDeCoderBase>();
        m->decoders[t]->runningFlag = &converter->running;
        ret = m->decoders[t]->InitDeCoder(st->codecpar, st->time_base, nullptr);
        if (ret < 0) return ret;
        const AVCodecContext* enc = m->encoders[t]->codecContext.get();
        // The converters start at maxEnd minus the offset, both in encoder ticks, so output from
        // the new input continues after the last written end. For sound that start is expressed in
        // units of the decoder's sample rate.
        const int64_t offsetInEncoder = av_rescale_q(timeOffset, AV_TIME_BASE_Q, enc->time_base);
        if (t == kVideo && m->imageConvert) {
            m->decoders[t]->codecContext->framerate = av_guess_frame_rate(fmt, st, nullptr);
            m->imageConvert->settings.streamRotation = static_cast<int>(GetStreamRotation(st));
            ret = m->imageConvert->Configure(m->decoders[t]->codecContext.get(), enc, maxEnd[kVideo] - offsetInEncoder);
        } else if (t == kAudio && m->audioConvert) {
            const int rate = m->decoders[t]->codecContext->sample_rate;
            const int64_t start =
                av_rescale_q(maxEnd[kAudio] - offsetInEncoder, enc->time_base, AVRational{1, rate > 0 ? rate : 1});
            ret = m->audioConvert->Configure(m->decoders[t]->codecContext.get(), enc, start);
            m->audioConvert->fillGaps = 1;
        }
        if (ret < 0) return ret;
        const int64_t streamStart =
            st->start_time == AV_NOPTS_VALUE ? 0 : av_rescale_q(st->start_time, st->time_base, AV_TIME_BASE_Q);
        m->startTime = std::min(m->startTime, streamStart);
    }
    // Types this input does not feed never see a frame: they count as done for the limit.
    for (int t = 0; t < kMCMediaTypeCount; ++t) {
        if (!m->inStreams[t] || !m->decoders[t]) MarkDone(t);
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// UpEndHook

UpEndHook::~UpEndHook() {
    // Both stacks are cleared on destruction, so any frames still held are released.
    pictureStack.Clear();
    soundStack.Clear();
}

void UpEndHook::MarkDone(int type) {
    if (type < 0 || type >= kMCMediaTypeCount || typeDone[type]) return;
    typeDone[type] = 1;
    ++doneTypes;
}

// Windows step backwards through the input. The first ends 100 µs before the input's end, and each
// later one ends 100 µs before the previous window's start. windowStart begins equal to windowEnd
// and StatePrepare lowers it to the earliest frame decoded.
void UpEndHook::StartWindow(MCStateMachine* m) {
    AVFormatContext* fmt = m->demuxer->formatContext.get();
    if (windowStart == INT64_MAX) {
        // The first window ends just before the end of the input.
        const int64_t start = fmt->start_time != AV_NOPTS_VALUE ? fmt->start_time : 0;
        windowEnd = start + (HasDuration(fmt->duration) ? fmt->duration : 0) - 100;
    } else {
        windowEnd = windowStart - 100;
    }
    windowStart = windowEnd;
    flushCursor = -1;
    doneTypes = 0;
    std::fill(std::begin(typeDone), std::end(typeDone), 0);
    // Decoders are flushed so frames from the previous position do not carry into this window.
    for (auto& d : m->decoders) {
        if (d) d->Flush();
    }
    for (int t = 0; t < kMCMediaTypeCount; ++t) {
        // Subtitles are not played backwards: their stream is left out.
        if (!m->outStreams[t] || !m->decoders[t] || t == kSubtitle) MarkDone(t);
    }
    // The picture converter is reconfigured with a start of -1 and with burnSource cleared.
    if (m->imageConvert && m->decoders[kVideo] && m->encoders[kVideo]) {
        m->imageConvert->settings.burnSource.clear();
        m->imageConvert->Configure(m->decoders[kVideo]->codecContext.get(), m->encoders[kVideo]->codecContext.get(),
                                   -1);
    }
    // After a seek to a window that does not end at 0, the first sound frame decoded is discarded.
    skipFirstSound = windowEnd > 0 ? 1 : 0;
    // The seek lands 5 s before the window's end so that frames up to windowEnd get decoded. It is
    // retried up to 10 times, 100 ms apart; if all fail, the machine goes from Init to Error.
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (m->demuxer->SeekStream(-1, windowEnd - 5000000, false) >= 0) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    m->curState = kStateInit;
    m->nextState = kStateError;
}

int UpEndHook::StatePrepare(MCStateMachine* m) {
    // Before Init, stream copy and timestamp fixing are both switched off.
    if (m->nextState == kStateInit) {
        m->param.allowStreamCopy = 0;
        m->param.fixTimestamps = 0;
    }
    // Decoded frames are stacked instead of converted, and subtitles are discarded. A frame at or
    // past windowEnd marks its type done. Sound time comes from the frame's sample rate, picture
    // time from the stream's time base.
    if (m->curState == kStateDeCode && m->nextState == kStateConvert && !finished) {
        const int t = m->curType;
        if (t == kSubtitle) {
            avsubtitle_free(&m->subtitle);
        } else if (t >= 0 && t < kMCMediaTypeCount) {
            const int64_t ts = t == kAudio
                                   ? av_rescale_q(m->frame->pts, AVRational{1, m->frame->sample_rate}, AV_TIME_BASE_Q)
                                   : av_rescale_q(m->frame->pts, m->inStreams[t]->time_base, AV_TIME_BASE_Q);
            if (m->frame->pts == AV_NOPTS_VALUE) {
                // A frame without a time cannot be placed.
            } else if (ts >= windowEnd) {
                MarkDone(t);
            } else if (t == kAudio) {
                if (skipFirstSound) skipFirstSound = 0;
                else soundStack.Push(m->frame.get());
            } else {
                pictureStack.Push(m->frame.get());
            }
            // windowStart follows the earliest frame seen. Memory is estimated for the span up to
            // windowEnd: pictures × width × height × 3, or samples × bytes × channels. Example: 5
            // s at 25 fps and 1920×1080 gives 125 × 6,220,800 = 777,600,000 bytes.
            if (m->frame->pts != AV_NOPTS_VALUE && ts < windowStart) {
                windowStart = ts;
                int64_t estimate = 0;
                const int64_t span = windowEnd - ts;
                if (m->decoders[kVideo] && m->inStreams[kVideo]) {
                    const AVCodecContext* c = m->decoders[kVideo]->codecContext.get();
                    const AVRational rate = GuessedRate(m, m->inStreams[kVideo]);
                    const int64_t frames = av_rescale(span, rate.num, static_cast<int64_t>(rate.den) * AV_TIME_BASE);
                    estimate = frames * c->width * c->height * 3;
                } else if (m->decoders[kAudio]) {
                    const AVCodecContext* c = m->decoders[kAudio]->codecContext.get();
                    const int64_t samples = av_rescale(span, c->sample_rate, AV_TIME_BASE);
                    estimate = samples * av_get_bytes_per_sample(c->sample_fmt) * c->ch_layout.nb_channels;
                }
                // An estimate over kMaxReverseWindowBytes ends the run with ENOMEM.
                if (estimate > kMaxReverseWindowBytes) {
                    SetEngineError(m->error, AVERROR(ENOMEM), "UpEndHook::StatePrepare");
                    m->curState = kStateError;
                    m->nextState = kStateEnd;
                    return 0;
                }
            }
        }
        // After stacking or dropping a frame, the states are set as if Convert had run, so
        // decoding continues.
        av_frame_unref(m->frame.get());
        m->curState = kStateConvert;
        m->nextState = kStateDeCode;
    }
    if (m->nextState == kStateFlush && !finished) {
        if (m->curState == kStateDeMux || m->curState == kStateDeCode) {
            // The types are drained in order, excluding subtitles, and an empty packet is sent for
            // each.
            const int t = NextDrainType(*m, flushCursor, false);
            if (t >= 0) {
                flushCursor = t;
                m->curType = t;
                av_packet_unref(m->packet.get());
                m->packet->stream_index = m->inStreams[t] ? m->inStreams[t]->index : 0;
                m->curState = kStateFlush;
                m->nextState = kStateDeCode;
            } else {
                // The end of the input closes the window: play it back.
                doneTypes = kMCMediaTypeCount;
                m->nextState = kStateDeCode;
            }
        }
    }
    // Playback pops sound first and then pictures, one frame per pass, newest first with mirrored
    // pts. When both stacks are empty, earlier material (startTime < windowStart) starts a new
    // window through Init→DeMux; otherwise finished is set and the machine flushes.
    if (m->nextState == kStateDeCode && doneTypes == kMCMediaTypeCount && !finished) {
        if (soundStack.Pop(m->frame.get()) == 0) {
            m->curType = kAudio;
            m->curState = kStateDeCode;
            m->nextState = kStateConvert;
        } else if (pictureStack.Pop(m->frame.get()) == 0) {
            m->curType = kVideo;
            m->curState = kStateDeCode;
            m->nextState = kStateConvert;
        } else if (m->startTime < windowStart) {
            m->curState = kStateInit;
            m->nextState = kStateDeMux;
        } else {
            m->curState = kStateDeMux;
            m->nextState = kStateFlush;
            finished = 1;
        }
    }
    // This runs on every Init→DeMux step, which sets up the first window right after Init and each
    // later one.
    if (m->curState == kStateInit && m->nextState == kStateDeMux) {
        StartWindow(m);
    }
    // The progress name is taken from the input path on the step that goes from Error to Init.
    if (m->curState == kStateError && m->nextState == kStateInit) {
        name = EngineUtf8ToWide(m->inputPath);
    } else if (m->curState == kStateConvert && m->nextState == kStateEnCode) {
        if (--convertCountdown <= 0) {
            convertCountdown = m->param.progressStep;
            const int t = m->curType;
            if (t >= 0 && t < kMCMediaTypeCount && m->encoders[t]) {
                const int64_t at = av_rescale_q(m->frame->pts, m->encoders[t]->codecContext->time_base, AV_TIME_BASE_Q);
                // Reported progress is the output time multiplied by the speed setting.
                Report(converter, true, name, m, static_cast<int64_t>(at * m->param.filter.speed));
            }
        }
    }
    if (converter->running == 0) m->Stop();
    return 0;
}
