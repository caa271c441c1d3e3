#pragma once
// The audio module's view of the media engine's transcoder: the facade, its progress sink
// and the text of a run's first error.
#include <string>

#include "engine/converter.h"

namespace pressa::audio {

// The first error text of the converter's last run (UTF-8); empty when there is none.
inline std::string CaLastEngineError(const MCConverter& converter) {
    return converter.stateMachine ? converter.stateMachine->error.text : std::string();
}

}  // namespace pressa::audio
