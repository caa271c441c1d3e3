// The generator of the element-name table on layouts made at test time: which names count,
// their order and ids, the conflicts it refuses, and the files it depends on.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

using pressa::test::Output;
using pressa::test::read_file;
using pressa::test::RunProgram;
using pressa::test::TempDir;

// Every test gets its own folder; each Run overwrites the fixed-id file, a.xml and the index, so a
// later Run in the same test sees only its own inputs.
class GenNamedIdsTest : public ::testing::Test {
protected:
    // Writes the index over the given layouts and runs the generator; answers its exit code.
    int Run(const std::string& fixedIds, const std::string& layoutA, const std::string& layoutB = "") {
        dir_.write("res/named_ids.xml", "<namedIds>" + fixedIds + "</namedIds>");
        dir_.write("res/layout/a.xml", layoutA);
        std::string index = R"(<resource><LAYOUT><file name="a" path="layout/a.xml"/></LAYOUT>)";
        if (!layoutB.empty()) {
            dir_.write("res/layout/b.xml", layoutB);
            // b is listed under LAYOUTGLOBAL rather than LAYOUT, so the test also covers the
            // second layout group.
            index += R"(<LAYOUTGLOBAL><file name="b" path="layout/b.xml"/></LAYOUTGLOBAL>)";
        }
        // The IMG entry lets the first test check that the depfile lists no non-layout file.
        dir_.write("res/index.xml", index + R"(<IMG><file name="x" path="image/x.svg"/></IMG></resource>)");
        auto run = RunProgram({PRESSA_GEN_NAMED_IDS, "--index", (dir_ / "res/index.xml").string(), "--fixed",
                               (dir_ / "res/named_ids.xml").string(), "--cpp", (dir_ / "t.cpp").string(), "--header",
                               (dir_ / "t.h").string(), "--depfile", (dir_ / "t.d").string()},
                              {.out = Output::Captured, .err = Output::Captured});
        // stderr is kept so failing assertions can print the generator's message.
        err_ = run.err;
        return run.exitCode;
    }
    std::string Cpp() const { return read_file(dir_ / "t.cpp"); }

    TempDir dir_{"pressa-gen-ids"};
    std::string err_;
};

TEST_F(GenNamedIdsTest, ElementNamesSortedWithLayoutAndFixedIds) {
    ASSERT_EQ(Run(R"(<name name="btn_back" id="10"/>)",
                  R"(<SOUI name="host_name_is_not_an_element"><themeStyle><style theme="default">
                       <class name="a_style_class"/></style></themeStyle>
                     <root><window name="alpha"><text name="Zeta"/><button name="btn_ok" id="IDOK"/>
                       <template><text name="_under"/></template></window></root></SOUI>)",
                  R"(<include><text name="alpha"/><text name="beta" id="42"/><text name="btn_back"/></include>)"),
              0)
        << err_;
    // Rows are sorted by code unit, so Zeta (Z is 0x5A) precedes _under (0x5F) and the lowercase
    // names; names without an id are numbered from 65536 in that order, alpha counted once though
    // both layouts use it, btn_back takes 10 from the fixed file and IDOK becomes 1. The host's
    // name and the style class are absent.
    const std::string expect = R"(const NamedIdEntry kNamedIdTable[] = {
    {L"_name_start", 65535},
    {L"Zeta", 65536},
    {L"_under", 65537},
    {L"alpha", 65538},
    {L"beta", 42},
    {L"btn_back", 10},
    {L"btn_ok", 1},
};)";
    EXPECT_NE(Cpp().find(expect), std::string::npos) << Cpp();
    // btn_back is the sixth row, index 5, with _name_start as index 0.
    EXPECT_NE(Cpp().find("const wchar_t* const btn_back = kNamedIdTable[5].name;"), std::string::npos);
    EXPECT_NE(read_file(dir_ / "t.h").find("extern const wchar_t* const Zeta;"), std::string::npos);
    std::string dep = read_file(dir_ / "t.d");
    for (const char* f : {"index.xml", "named_ids.xml", "layout/a.xml", "layout/b.xml"})
        EXPECT_NE(dep.find(f), std::string::npos) << f;
    EXPECT_EQ(dep.find("x.svg"), std::string::npos) << "only layouts are read";
}

// The first case gives btn_back a layout id 11 against its fixed id 10, the second a name of 52
// characters, the third an unterminated element.
TEST_F(GenNamedIdsTest, RefusesWhatTheTableCannotHold) {
    struct Case {
        const char* fixed;
        const char* layout;
        const char* message;
    } cases[] = {
        {R"(<name name="btn_back" id="10"/>)", R"(<include><button name="btn_back" id="11"/></include>)", "has id 10"},
        {"", R"(<include><text name="a123456789b123456789c123456789d123456789e123456789f1"/></include>)",
         "longer than 51"},
        {"", R"(<include><text name="broken")", "cannot read the layout"},
    };
    for (const Case& c : cases) {
        EXPECT_NE(Run(c.fixed, c.layout), 0) << c.layout;
        EXPECT_NE(err_.find(c.message), std::string::npos) << err_;
    }
    // 51 units still fit.
    EXPECT_EQ(Run("", R"(<include><text name="a123456789b123456789c123456789d123456789e123456789f"/></include>)"), 0);
}

// Header constants replace characters that cannot appear in an identifier with underscores, prefix
// a leading digit with one and suffix a keyword with one, while the table keeps the name as
// written.
TEST_F(GenNamedIdsTest, NamesThatAreNoIdentifiersStillGetConstants) {
    ASSERT_EQ(Run("", R"(<include><text name="img-logo.small"/><text name="2nd"/><text name="default"/></include>)"), 0)
        << err_;
    std::string h = read_file(dir_ / "t.h");
    for (const char* id : {"img_logo_small;", "_2nd;", "default_;"}) EXPECT_NE(h.find(id), std::string::npos) << id;
    EXPECT_NE(Cpp().find(R"({L"img-logo.small", )"), std::string::npos);
}

}  // namespace
