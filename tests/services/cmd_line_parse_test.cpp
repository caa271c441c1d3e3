/*
 * Checks how CCmdLineParse turns options given with Set into text. Build writes the options sorted
 * by name as name="value", keeps only the last value of a repeated name and drops quotes at the
 * ends of a value. It refuses a name or value with a quote inside, and then leaves the output
 * empty and an error text set.
 */
#include "services/cmd_line_parse.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "services/text.h"

namespace {

TEST(CmdLineParse, BuildTable) {
    struct Case {
        std::vector<std::pair<std::wstring, std::wstring>> sets;
        bool ok;
        std::wstring line;
    } cases[] = {
        {{}, true, L""},
        {{{L"/ppid", L"42"}}, true, L"/ppid=\"42\""},
        {{{L"/verinfo", L"v"},
          {L"/appfile", L"/opt/p q/Pressa"},
          {L"/oversea", L"0"},
          {L"/ppid", L"7"},
          {L"/urlbasemain", L"https://u/"}},
         true,
         L"/appfile=\"/opt/p q/Pressa\" /oversea=\"0\" /ppid=\"7\" /urlbasemain=\"https://u/\" /verinfo=\"v\""},
        {{{L"/a", L"\"\"\""}}, true, L"/a=\"\""},
        {{{L"/a", L"\"x\""}}, true, L"/a=\"x\""},
        {{{L"/a", L"1"}, {L"/a", L"2"}}, true, L"/a=\"2\""},
        // A quote inside would end the value and start options of its own.
        {{{L"/a", L"x\" /evil=\"1"}}, false, L""},
        {{{L"/a\"", L"x"}}, false, L""},
    };
    for (const auto& c : cases) {
        CCmdLineParse cmd;
        for (const auto& [k, v] : c.sets) cmd.Set(k, v);
        // Starting from "old" shows that Build always overwrites the output: with the line on
        // success, and with empty text on failure.
        std::wstring out = L"old";
        EXPECT_EQ(cmd.Build(out), c.ok) << WStringToUtf8(c.line);
        EXPECT_EQ(out, c.line);
        EXPECT_EQ(cmd.GetErrorText().empty(), c.ok);
    }
}

TEST(CmdLineParse, ArgvKeepsEachOptionWhole) {
    CCmdLineParse cmd;
    cmd.Set(L"/ppid", L"7");
    cmd.Set(L"/appfile", L"\"/opt/a \"b\" 中\"");
    // BuildArgv gives one element per option, sorted by name, with no quotes around the value.
    // Quotes and spaces inside the value stay, and the text is in UTF-8.
    EXPECT_EQ(cmd.BuildArgv(), (std::vector<std::string>{"/appfile=/opt/a \"b\" 中", "/ppid=7"}));
}

}  // namespace
