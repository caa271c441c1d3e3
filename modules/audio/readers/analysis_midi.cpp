/*
 * Converts a MIDI file to WAV in two passes over the same path. Render rebuilds the FluidSynth
 * settings, synth, router and player on each call, then drives the file renderer so raw
 * interleaved s16 samples go straight to outPath. Convert reads that raw file back into memory and
 * rewrites the path as a WAV. Events flow from the player through PassEvent, which counts them, to
 * the router and on to the synth. running_ is read before every rendered block, so Cancel from
 * another thread stops the loop.
 */
#include "modules/audio/readers/analysis_midi.h"

#include <fluidsynth.h>
#include <unistd.h>

#include <vector>

#include "modules/audio/readers/sa_file.h"
#include "modules/audio/readers/wav_writer.h"

using pressa::audio::kMaxWavDataSize;

CAnalysisMidi::~CAnalysisMidi() { Release(); }

void CAnalysisMidi::Release() {
    // Objects go in reverse order of creation, because the player and router refer to the synth,
    // which was made from the settings.
    if (player_) delete_fluid_player(player_);
    if (router_) delete_fluid_midi_router(router_);
    if (synth_) delete_fluid_synth(synth_);
    if (settings_) delete_fluid_settings(settings_);
    player_ = nullptr;
    router_ = nullptr;
    synth_ = nullptr;
    settings_ = nullptr;
}

int CAnalysisMidi::Open(const char* path) {
    path_ = path ? path : "";
    sampleRate_ = 44100;
    channels_ = 2;
    // Re-arms running_ so that a Cancel left from earlier use does not stop the next conversion.
    running_.store(true);
    return 0;
}

int CAnalysisMidi::SetExtraPath(const char* path) {
    soundFont_ = path ? path : "";
    return 0;
}

int CAnalysisMidi::Cancel(bool cancel) {
    running_.store(!cancel);
    return 0;
}

// Renders the song as raw interleaved 16-bit samples into outPath.
bool CAnalysisMidi::Render(const char* outPath) {
    // Drops the objects of any earlier Render, so a second call starts from fresh settings.
    Release();
    settings_ = new_fluid_settings();
    if (settings_ == nullptr) return false;
    fluid_settings_setstr(settings_, "audio.file.format", "s16");
    fluid_settings_setint(settings_, "synth.audio-channels", channels_);
    fluid_settings_setnum(settings_, "synth.sample-rate", sampleRate_);
    fluid_settings_setnum(settings_, "synth.gain", 0.4);
    fluid_settings_setstr(settings_, "audio.file.name", outPath);
    fluid_settings_setstr(settings_, "audio.file.type", "raw");
    // Player time advances with the rendered samples rather than the wall clock, so rendering is
    // not held to real time.
    fluid_settings_setstr(settings_, "player.timing-source", "sample");
    fluid_settings_setint(settings_, "synth.lock-memory", 0);

    synth_ = new_fluid_synth(settings_);
    if (synth_ == nullptr) return false;
    // Without a SoundFont nothing can sound, so an empty path fails the same way as a failed load.
    if (soundFont_.empty() || fluid_synth_sfload(synth_, soundFont_.c_str(), 1) == FLUID_FAILED) {
        error_ = "音色文件加载异常";
        return false;
    }
    // Every event of the file passes the router on its way to the synthesizer.
    router_ = new_fluid_midi_router(settings_, fluid_synth_handle_midi_event, synth_);
    if (router_ == nullptr) {
        error_ = "创建 fluid_midi_router_t 失败，midi文件可能存在异常";
        return false;
    }
    player_ = new_fluid_player(synth_);
    if (player_ == nullptr) {
        error_ = "创建 fluid_player_t 失败";
        return false;
    }
    // Counted on the way, so that a file the player could not load (no event at all) is told
    // apart from a song: the synthesizer renders silence for both.
    events_ = 0;
    fluid_player_set_playback_callback(player_, &CAnalysisMidi::PassEvent, this);
    if (fluid_player_add(player_, path_.c_str()) != FLUID_OK || fluid_player_play(player_) != FLUID_OK) return false;

    fluid_file_renderer_t* renderer = new_fluid_file_renderer(synth_);
    if (renderer == nullptr) return false;
    bool ok = true;
    // Each block is appended to outPath by the renderer; the loop ends when the player finishes
    // the song or a Cancel clears running_.
    while (running_.load() && fluid_player_get_status(player_) == FLUID_PLAYER_PLAYING) {
        if (fluid_file_renderer_process_block(renderer) != FLUID_OK) {
            ok = false;
            break;
        }
    }
    delete_fluid_file_renderer(renderer);
    // A cancelled run returns false even after blocks were written, so Convert deletes the partial
    // file.
    return ok && running_.load() && events_ > 0;
}

// Playback callback installed in Render; data is the CAnalysisMidi that registered it.
int CAnalysisMidi::PassEvent(void* data, fluid_midi_event_t* event) {
    auto* self = static_cast<CAnalysisMidi*>(data);
    ++self->events_;
    return fluid_midi_router_handle_midi_event(self->router_, event);
}

// The raw file is read whole into memory before the same path is overwritten. For example, 60 s of
// stereo s16 at 44100 Hz is 44100 × 4 × 60 = 10,584,000 bytes.
bool CAnalysisMidi::Convert(const char* outPath) {
    if (outPath == nullptr) return false;
    // The renderer creates outPath; whatever it left is removed when the conversion fails.
    auto fail = [outPath] {
        unlink(outPath);
        return false;
    };
    if (!Render(outPath)) return fail();
    std::vector<uint8_t> samples;
    {
        CSAFile raw;
        // An empty raw file means nothing was rendered and counts as a failure.
        if (raw.Open(outPath, CSAFile::kRead) != 0 || raw.Size() == 0) return fail();
        // Larger data could not be described by the WAV header's size fields.
        if (raw.Size() > kMaxWavDataSize) return fail();
        samples.resize(static_cast<size_t>(raw.Size()));
        if (raw.Read(samples.data(), 1, samples.size()) != samples.size()) return fail();
    }
    // WriteWavFile removes the path itself when it fails.
    return WriteWavFile(outPath, channels_, sampleRate_, samples);
}
