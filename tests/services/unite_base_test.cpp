#include "services/unite_base.h"

#include <gtest/gtest.h>

#include <regex>

#include "services/text.h"

namespace {

TEST(UniteBase, KeepsWholeTextsUntilCleared) {
    CUniteBase base;
    std::wstring longText(300, L'错');
    base.SetErrorText(longText);
    base.SetInfoText(L"info");
    EXPECT_EQ(base.GetErrorText(), longText);
    EXPECT_EQ(base.GetError(), longText);
    EXPECT_EQ(base.GetInfo(), L"info");
    base.ClearError();
    EXPECT_EQ(base.GetErrorText(), L"");
    EXPECT_EQ(base.GetInfoText(), L"info");
    base.ClearInfo();
    EXPECT_EQ(base.GetInfoText(), L"");
}

TEST(CmdLineParse, BuildTable) {
    struct Case {
        std::vector<std::pair<std::wstring, std::wstring>> sets;
        bool ok;
        std::wstring line;
    } cases[] = {
        {{}, true, L""},
        {{{L"/ppid", L"42"}}, true, L"/ppid=\"42\""},
        {{{L"/verinfo", L"v"}, {L"/appfile", L"/opt/p q/Pressa"}, {L"/oversea", L"0"}, {L"/ppid", L"7"},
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
    EXPECT_EQ(cmd.BuildArgv(), (std::vector<std::string>{"/appfile=/opt/a \"b\" 中", "/ppid=7"}));
}

TEST(DebugStr, LineFormat) {
    std::string line = WStringToUtf8(CDebugStr::FormatLine(3, L"下载 ok"));
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(\d{8} \d{2}-\d{2}-\d{2}\.\d{3} Type:3,下载 ok)"))) << line;
}

TEST(DebugStr, WritesToStderrOnlyWhenAsked) {
    unsetenv("PRESSA_TRACE");
    testing::internal::CaptureStderr();
    CDebugStr::Trace(1, L"hidden");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    setenv("PRESSA_TRACE", "1", 1);
    testing::internal::CaptureStderr();
    CDebugStr::Trace(2, L"shown");
    std::string out = testing::internal::GetCapturedStderr();
    unsetenv("PRESSA_TRACE");
    EXPECT_TRUE(std::regex_match(out, std::regex(R"(\d{8} \d{2}-\d{2}-\d{2}\.\d{3} Type:2,shown\n)"))) << out;
}

}  // namespace
