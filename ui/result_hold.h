#pragma once
// A run's result that arrives while a prompt that may close the program is open waits for the
// prompt's answer: it is shown once the program stays, and dropped when the program closes.
// Without such a prompt a result is shown at once. Interface thread only.
#include <cstddef>
#include <functional>
#include <vector>

class CResultHold {
public:
    enum class Answer { ProgramStays, ProgramCloses };

    static CResultHold& GetInstance();

    // A prompt that may close the program opens; prompts may open over one another.
    void Begin();
    // The prompt opened last is answered. Once no such prompt is open, the waiting results are
    // shown in arrival order, or all dropped when any answer closed the program.
    void End(Answer answer);
    // Shows a result now, or keeps it while a prompt is open.
    void Show(std::function<void()> show);

    bool IsHolding() const { return depth_ > 0; }
    std::size_t GetWaitingCount() const { return waiting_.size(); }

private:
    CResultHold() = default;

    int depth_ = 0;
    bool closing_ = false;
    std::vector<std::function<void()>> waiting_;
};
