// Results of runs that end while a prompt that may close the program is open: kept until its
// answer, then shown in order or dropped.
#include "ui/result_hold.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Answer = CResultHold::Answer;

TEST(ResultHold, AResultWaitsForTheAnswersOfTheOpenPrompts) {
    struct Case {
        const char* name;
        std::vector<Answer> answers;  // one prompt each, opened over one another, answered top first
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"no prompt: shown at once", {}, {"first", "second"}},
        {"the program stays", {Answer::ProgramStays}, {"first", "second"}},
        {"the program closes", {Answer::ProgramCloses}, {}},
        {"two prompts, both keep the program", {Answer::ProgramStays, Answer::ProgramStays}, {"first", "second"}},
        {"the upper prompt closes the program", {Answer::ProgramCloses, Answer::ProgramStays}, {}},
        {"the lower prompt closes the program", {Answer::ProgramStays, Answer::ProgramCloses}, {}},
    };
    CResultHold& hold = CResultHold::GetInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> shown;
        for (size_t i = 0; i < c.answers.size(); ++i) hold.Begin();
        hold.Show([&] { shown.push_back("first"); });
        hold.Show([&] { shown.push_back("second"); });
        for (size_t i = 0; i < c.answers.size(); ++i) {
            if (i + 1 < c.answers.size()) {
                hold.End(c.answers[i]);
                EXPECT_TRUE(shown.empty()) << "a prompt is still open";
            } else {
                hold.End(c.answers[i]);
            }
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_FALSE(hold.IsHolding());
        EXPECT_EQ(hold.GetWaitingCount(), 0u);
        // Whatever the last answer was, the next result without a prompt is shown at once.
        bool later = false;
        hold.Show([&] { later = true; });
        EXPECT_TRUE(later);
    }
}

TEST(ResultHold, AResultShownAfterTheAnswerMayOpenItsOwnPromptAndTheRestStillFollow) {
    CResultHold& hold = CResultHold::GetInstance();
    std::vector<std::string> shown;
    hold.Begin();
    hold.Show([&] {
        shown.push_back("first");
        // The box asks something that may close the program; a result arriving then waits
        // for it too.
        hold.Begin();
        hold.Show([&] { shown.push_back("inner"); });
        EXPECT_EQ(shown, std::vector<std::string>{"first"});
        hold.End(Answer::ProgramStays);
    });
    hold.Show([&] { shown.push_back("second"); });
    hold.End(Answer::ProgramStays);
    EXPECT_EQ(shown, (std::vector<std::string>{"first", "inner", "second"}));
    EXPECT_EQ(hold.GetWaitingCount(), 0u);
}

TEST(ResultHold, AnAnswerWithoutAnOpenPromptChangesNothing) {
    CResultHold& hold = CResultHold::GetInstance();
    hold.End(Answer::ProgramCloses);
    bool shown = false;
    hold.Show([&] { shown = true; });
    EXPECT_TRUE(shown);
    hold.Begin();
    hold.End(Answer::ProgramStays);
    EXPECT_FALSE(hold.IsHolding());
}

}  // namespace
