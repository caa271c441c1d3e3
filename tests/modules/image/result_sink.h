#pragma once
// A message window on the test thread that takes every WM_IMG_CONVERT_RESULT (and deletes
// it, as the image page does) and counts WM_TASKPOOL_IDLE.
#include <map>
#include <string>
#include <vector>

#include "modules/image/img_convert_param.h"
#include "platform/kit/message.h"
#include "services/app_messages.h"

namespace pressa::test {

struct ReceivedResult {
    std::wstring input, output, error;
    bool cancelled = false;
    ImgTaskState state = ImgTaskState::Analysed;
};

class ResultSink {
public:
    ResultSink() {
        hwnd = pressa::kit::CreateMessageWindow([this](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT {
            if (msg == WM_IMG_CONVERT_RESULT) {
                auto* r = reinterpret_cast<CImgTaskResult*>(w);
                results.push_back({r->inputPath, r->outputPath, r->errorText, r->cancelled, r->state});
                ++perInput[r->inputPath];
                delete r;
                return 1;
            }
            if (msg == WM_TASKPOOL_IDLE) ++idle;
            return 0;
        });
    }
    ~ResultSink() { DestroyWindow(hwnd); }
    ResultSink(const ResultSink&) = delete;
    ResultSink& operator=(const ResultSink&) = delete;

    // Serves messages until `count` results have arrived.
    bool WaitForResults(size_t count) {
        return pressa::kit::MessageLoop::RunUntil([&] { return results.size() >= count; });
    }

    HWND hwnd = nullptr;
    std::vector<ReceivedResult> results;
    std::map<std::wstring, int> perInput;
    int idle = 0;
};

}  // namespace pressa::test
