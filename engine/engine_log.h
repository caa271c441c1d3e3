#pragma once

namespace pressa::engine {

// FFmpeg's own log lines go to the program's trace (stderr when PRESSA_TRACE=1) instead of
// straight to stderr: a failed hardware-encoder attempt, for one, logs a burst of errors
// that are expected on a machine without that hardware.
void InstallEngineLogCallback();

}  // namespace pressa::engine
