#pragma once
// Hands a worker's result to the interface thread as a posted window message whose lParam
// owns a heap copy of the result. The receiver takes it with TakePostedResult; when the
// message is never delivered (window gone, loop shut down) the copy is freed all the same.
#include <functional>
#include <memory>
#include <utility>

#include "platform/kit/message.h"

namespace pressa::online {

// A delivery function for a worker: posts `msg` (wParam 0) with the result to `window`.
template <class Result>
std::function<void(Result)> PostResultTo(HWND window, UINT msg) {
    return [window, msg](Result result) {
        auto* payload = new Result(std::move(result));
        pressa::kit::PostMessageOwned(window, msg, 0, reinterpret_cast<LPARAM>(payload),
                                      [](UINT, WPARAM, LPARAM lp) { delete reinterpret_cast<Result*>(lp); });
    };
}

// The receiver's side: owns the result that came with the message.
template <class Result>
std::unique_ptr<Result> TakePostedResult(LPARAM lParam) {
    return std::unique_ptr<Result>(reinterpret_cast<Result*>(lParam));
}

}  // namespace pressa::online
