#pragma once
// The audio module's view of the media engine's transcoder: the facade, its progress sink
// and the text of a run's first error.
#include <string>

#if __has_include("engine/converter.h")
#include "engine/converter.h"

inline constexpr bool kCaTranscoderAvailable = true;

// The first error text of the converter's last run (UTF-8); empty when there is none.
inline std::string CaLastEngineError(const MCConverter& converter) {
    return converter.stateMachine ? converter.stateMachine->error.text : std::string();
}
#else
// Until the transcoder is part of the engine, the facade's interface stands here and every
// conversion fails with ENOSYS.
#include <atomic>
#include <cstdint>

#include "engine/convert_param.h"

extern "C" {
#include <libavutil/error.h>
}

inline constexpr bool kCaTranscoderAvailable = false;

class MCConverter;

class IProgressHandler {
public:
    virtual bool OnReadProgress(const std::wstring& name, int64_t done, int64_t total) = 0;
    virtual bool OnConvertProgress(const std::wstring& name, int64_t done, int64_t total) = 0;
    virtual void OnMergeFile(int32_t index, int32_t nextState, MCConverter* converter) = 0;

protected:
    ~IProgressHandler() = default;
};

class MCConverter {
public:
    int32_t Convert(const char*, const char*, const MCConvertParam&) { return AVERROR(ENOSYS); }
    void Stop() { running = 1; }

    std::atomic<uint8_t> running{1};
    IProgressHandler* handler = nullptr;
};

inline std::string CaLastEngineError(const MCConverter&) { return "the transcoder is not available"; }
#endif
