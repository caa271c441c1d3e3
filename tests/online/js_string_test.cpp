// Texts quoted as JavaScript string literals for the pages' scripts: what each character
// becomes, and, read back by a real JavaScript engine (Node.js), that every literal is one
// string holding exactly the text.
#include "online/js_string.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "online/advertise_ui.h"
#include "services/text.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

using pressa::online::JsStringLiteral;

namespace {

// The texts the cases share: what a status from outside may hold.
const std::vector<std::wstring>& HostileTexts() {
    // The list is built once on the first call and shared by both tests. Both read it in the same
    // order, so the engine's output lines match up with the texts.
    static const std::vector<std::wstring> texts = {
        L"",
        L"plain",
        L"it's",
        L"say \"hi\"",
        L"back\\slash\\",
        L"\\'); alert(1); ('",
        L"line\nbreak\r\nand\ttab",
        L"para\u2028graph\u2029end",
        L"</script><script>alert(1)</script>",
        L"<!-- comment -->",
        std::wstring(L"nul") + wchar_t(0) + L"bel" + wchar_t(7) + L"del" + wchar_t(0x7F),
        L"用户 \"甲\" 的状态",
        L"emoji 😀",
        L"${template}`backtick`",
    };
    return texts;
}

TEST(JsStringLiteral, EscapesWhatCouldEndOrBreakTheLiteral) {
    struct Case {
        std::wstring text;
        std::wstring literal;
    } cases[] = {
        {L"", L"''"},
        {L"ok 状态", L"'ok 状态'"},
        {L"it's", L"'it\\'s'"},
        {L"a\"b", L"'a\\\"b'"},
        {L"a\\b", L"'a\\\\b'"},
        {L"a\nb\rc\td", L"'a\\nb\\rc\\td'"},
        {L"a\u2028b\u2029c", L"'a\\u2028b\\u2029c'"},
        {L"</script>", L"'\\u003C/script\\u003E'"},
        {L"\u0001\u001F\u007F", L"'\\u0001\\u001F\\u007F'"},
        {std::wstring(L"x\0y", 3), L"'x\\u0000y'"},
        {std::wstring(1, static_cast<wchar_t>(0xD800)) + L"z", L"'\uFFFDz'"},
        {std::wstring(1, static_cast<wchar_t>(0x110000)), L"'\uFFFD'"},
    };
    for (const Case& c : cases) EXPECT_EQ(JsStringLiteral(c.text), c.literal) << WStringToUtf8(c.literal);
    // Whatever each shared text holds, its literal contains no "</", no "<!--", no raw newline and
    // no raw U+2028.
    for (const std::wstring& text : HostileTexts()) {
        const std::wstring literal = JsStringLiteral(text);
        EXPECT_EQ(literal.find(L"</"), std::wstring::npos);
        EXPECT_EQ(literal.find(L"<!--"), std::wstring::npos);
        EXPECT_EQ(literal.find(L'\n'), std::wstring::npos);
        EXPECT_EQ(literal.find(L'\u2028'), std::wstring::npos);
    }
}

TEST(JsStringLiteral, AJavaScriptEngineReadsBackEveryText) {
    // One line per text: its code points in hexadecimal, as the engine sees the literal.
    std::wostringstream script;
    // All the literals go into one array. node prints one line per text, with its code points in
    // hex joined by spaces, so an empty text prints an empty line.
    script << L"const texts = [\n";
    for (const std::wstring& text : HostileTexts()) script << L"  " << JsStringLiteral(text) << L",\n";
    script << L"];\nfor (const t of texts) console.log([...t].map(c => c.codePointAt(0).toString(16)).join(' '));\n";
    pressa::test::TempDir dir("pressa-js");
    const auto file = dir.write("literals.js", WStringToUtf8(script.str()));
    pressa::test::RunOptions options;
    options.out = pressa::test::Output::Captured;
    options.err = pressa::test::Output::Captured;
    // This needs node on the path. Its output and errors are captured, and the errors are shown if
    // the run fails.
    const pressa::test::ProgramRun run = pressa::test::RunProgram({"node", file.string()}, options);
    ASSERT_TRUE(run.Ok()) << run.err;

    std::istringstream lines(run.out);
    for (const std::wstring& text : HostileTexts()) {
        std::ostringstream expected;
        // Each wchar_t is taken as one code point, just as [...t] in the script splits by code
        // point, so the emoji is one entry on both sides; this relies on a 32-bit wchar_t.
        for (size_t i = 0; i < text.size(); ++i)
            expected << (i ? " " : "") << std::hex << static_cast<unsigned>(text[i]);
        std::string line;
        // A missing line means the script printed fewer texts than it was given.
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(line, expected.str()) << WStringToUtf8(text);
    }
}

TEST(JsStringLiteral, TheStatusScriptCallsThePageWithTheQuotedStatus) {
    // The status is quoted by the same literal rule inside a call to adStatus, so a quote or a
    // closing script tag cannot leave the call.
    EXPECT_EQ(CBLLAdvertiseUI::BuildStatusScript(L"done"), L"adStatus('done')");
    EXPECT_EQ(CBLLAdvertiseUI::BuildStatusScript(L"it's </script>"), L"adStatus('it\\'s \\u003C/script\\u003E')");
}

}  // namespace
