#pragma once
// CAnalysisMidi: MIDI files rendered by FluidSynth with a SoundFont (given through
// SetExtraPath) to 44100 Hz stereo 16-bit WAV.
#include <atomic>
#include <string>

#include "modules/audio/readers/sa_analysis.h"

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;
typedef struct _fluid_midi_router_t fluid_midi_router_t;
typedef struct _fluid_player_t fluid_player_t;
typedef struct _fluid_midi_event_t fluid_midi_event_t;

class CAnalysisMidi : public ISAAnalysis {
public:
    CAnalysisMidi() = default;
    ~CAnalysisMidi() override;
    CAnalysisMidi(const CAnalysisMidi&) = delete;
    CAnalysisMidi& operator=(const CAnalysisMidi&) = delete;

    int Open(const char* path) override;
    int GetType() override { return pressa::audio::kAnalysisTypeMidi; }
    // The SoundFont file to render with.
    int SetExtraPath(const char* path) override;
    int Check() override { return 0; }
    // A cancelled rendering, or one of a file that holds no playable event, fails and leaves
    // no file.
    bool Convert(const char* outPath) override;
    const char* GetOutExt() override { return "wav"; }
    const char* GetError() override { return error_.c_str(); }
    // Checked before every rendered block.
    int Cancel(bool cancel) override;

private:
    bool Render(const char* outPath);
    void Release();
    static int PassEvent(void* data, fluid_midi_event_t* event);

    std::string soundFont_;
    std::string path_;
    std::string error_;
    std::atomic<bool> running_{true};
    int channels_ = 2;
    int sampleRate_ = 44100;
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    fluid_midi_router_t* router_ = nullptr;
    fluid_player_t* player_ = nullptr;
    long events_ = 0;
};
