#include "ui/result_hold.h"

#include <utility>

CResultHold& CResultHold::GetInstance() {
    // Lives for the whole run, like the modal stack.
    static CResultHold* hold = new CResultHold;
    return *hold;
}

void CResultHold::Begin() { ++depth_; }

void CResultHold::End(Answer answer) {
    if (depth_ == 0) return;
    if (answer == Answer::ProgramCloses) closing_ = true;
    if (--depth_ > 0) return;
    // Taken first: a shown result may open a prompt of its own, and what arrives then waits
    // for that one.
    std::vector<std::function<void()>> waiting = std::exchange(waiting_, {});
    const bool drop = std::exchange(closing_, false);
    if (drop) return;
    for (auto& show : waiting) {
        if (depth_ > 0) {
            waiting_.push_back(std::move(show));
            continue;
        }
        show();
    }
}

void CResultHold::Show(std::function<void()> show) {
    if (!show) return;
    if (depth_ > 0) {
        waiting_.push_back(std::move(show));
        return;
    }
    show();
}
