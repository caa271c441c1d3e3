#pragma once
// How a file's last mission ended, as every mission manager writes it into the file's record
// (the GIF and video record and the document record alike) before it reports the file.
#include <cstdint>
#include <string>

namespace pressa::mission {

enum class FinishState : int32_t {
    Succeeded = 0,
    Failed = 1,
    Cancelled = 2,
    NotFinished = 3,  // from a start operation until the manager has the mission back
};

// The verdict on a mission that has returned: a cancel wins; otherwise the record's error text
// decides, whatever the mission answered.
inline FinishState FinishStateOf(bool cancelled, const std::wstring& errorText) {
    if (cancelled) return FinishState::Cancelled;
    return errorText.empty() ? FinishState::Succeeded : FinishState::Failed;
}

}  // namespace pressa::mission
