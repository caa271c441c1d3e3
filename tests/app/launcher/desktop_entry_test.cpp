// The desktop entries: each category's MIME types follow its extension rule on the machine's
// MIME database, Exec lines survive any installation folder, and the generated files pass
// the desktop entry validator.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/launcher/category_mime_types.h"
#include "app/launcher/desktop_entry.h"
#include "app/launcher/mime_globs.h"
#include "app/launcher/mime_kinds.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using pressa::launcher::CategoryExtensions;
using pressa::launcher::CategoryMimeTypes;
using pressa::launcher::MimeGlobs;
using pressa::launcher::MimeKinds;

namespace {

// Linear membership test on a vector.
bool Has(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Reads the machine's globs file. The tests treat an empty result as shared-mime-info being
// absent.
MimeGlobs SystemGlobs() {
    MimeGlobs globs;
    globs.Load(pressa::launcher::kSystemGlobsFile);
    return globs;
}

// Reads the machine's generic-icons file, the source of each type's kind of file.
MimeKinds SystemKinds() {
    MimeKinds kinds;
    kinds.Load(pressa::launcher::kSystemGenericIconsFile);
    return kinds;
}

// An extension shared by two categories belongs to the first category whose rule matches: "gif" is
// in category 4 and not in 7, and "3gpp" is in 6 and not in 8. The exact sizes catch any extension
// added to or dropped from a list, and category 0 has none.
TEST(CategoryExtensions, TheFirstMatchRuleDecidesSharedExtensions) {
    EXPECT_EQ(CategoryExtensions(4), std::vector<std::string>{"gif"});
    EXPECT_FALSE(Has(CategoryExtensions(7), "gif"));
    EXPECT_TRUE(Has(CategoryExtensions(6), "3gpp"));
    EXPECT_FALSE(Has(CategoryExtensions(8), "3gpp"));
    EXPECT_EQ(CategoryExtensions(7).size(), 82u);
    EXPECT_EQ(CategoryExtensions(8).size(), 26u);
    EXPECT_EQ(CategoryExtensions(6).size(), 28u);
    EXPECT_TRUE(CategoryExtensions(0).empty());
}

// Only "*.ext" globs name an extension, and its case is folded, so "*.JPEG" answers "jpeg". Only
// the heaviest weight counts: at "ts", both weight-50 types are kept in file order and the
// weight-40 type is dropped. The case-sensitive "*.C:cs" is not returned for "c". The wildcard
// "*.tar.*", the bare "Makefile" and the malformed line are not extensions.
TEST(MimeGlobs, TheHeaviestGlobsOfAnExtensionNameItsTypes) {
    std::istringstream in(
        "# comment\n"
        "50:image/jpeg:*.jpg\n"
        "50:image/jpeg:*.JPEG\n"
        "50:video/mp2t:*.ts\n"
        "50:text/x-linguist:*.ts\n"
        "40:text/x-low:*.ts\n"
        "60:image/x-heavy:*.hv\n"
        "50:image/x-light:*.hv\n"
        "50:text/x-c++src:*.C:cs\n"
        "50:application/x-tar:*.tar.*\n"
        "50:text/x-makefile:Makefile\n"
        "bad line\n");
    MimeGlobs globs;
    globs.Read(in);
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"jpg", {"image/jpeg"}},
        {"jpeg", {"image/jpeg"}},
        {"ts", {"video/mp2t", "text/x-linguist"}},
        {"hv", {"image/x-heavy"}},
        {"c", {}},
        {"tar.*", {}},
        {"png", {}},
    };
    for (const auto& [ext, types] : cases) EXPECT_EQ(globs.TypesOfExtension(ext), types) << ext;
}

TEST(CategoryMimeTypes, EachCategoryListsTheTypesOfItsExtensionsOnThisMachinesDatabase) {
    const MimeGlobs globs = SystemGlobs();
    ASSERT_FALSE(globs.empty()) << "shared-mime-info is not installed";
    const auto types = CategoryMimeTypes(globs, SystemKinds());
    struct Case {
        CompressKind kind;
        const char* type;
        bool listed;
    };
    const Case cases[] = {
        {1, "application/vnd.openxmlformats-officedocument.wordprocessingml.document", true},
        {2, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", true},
        {3, "application/vnd.openxmlformats-officedocument.presentationml.presentation", true},
        {4, "image/gif", true},
        {5, "application/pdf", true},
        {6, "video/mp4", true},
        {6, "video/mpeg", true},
        {6, "video/3gpp", true},
        {6, "video/mp2t", true},
        {7, "image/jpeg", true},
        {7, "image/png", true},
        {7, "image/webp", true},
        {7, "image/gif", false},  // GIF's, by the first-match rule
        {8, "audio/mpeg", true},
        {8, "audio/x-wav", true},
        {8, "audio/mp2", true},
        {8, "video/3gpp", false},  // "3gpp" is Video's
        {8, "video/mpeg", false},  // "mp2" may be either; "mpg" is Video's alone
        {8, "video/ogg", false},   // likewise through "ogv"
        // Types of other kinds of file behind extensions the categories share with them.
        {6, "application/postscript", false},       // ".ps"
        {6, "text/vnd.trolltech.linguist", false},  // ".ts"
        {6, "application/vnd.rn-realmedia", true},  // a video stream, though "application/"
        {7, "application/x-font-type1", false},
        {7, "audio/x-musepack", false},  // ".mpc"
        {7, "video/x-mng", false},
        {7, "application/fits", false},
        {8, "video/x-theora+ogg", false},
    };
    for (const Case& c : cases) EXPECT_EQ(Has(types.at(c.kind), c.type), c.listed) << c.kind << " " << c.type;
    // Every extension the database knows as this kind of file reaches its category through one
    // of its types (".ps" is only PostScript to the database: no video entry for it).
    const MimeKinds kinds = SystemKinds();
    // For each extension of a category, if any type the database gives it is of the category's
    // kind, then at least one of those types must be listed. Extensions whose types are all of
    // other kinds are skipped.
    for (const auto& [kind, listed] : types) {
        for (const std::string& ext : CategoryExtensions(kind)) {
            const std::vector<std::string> named = globs.TypesOfExtension(ext);
            if (std::none_of(named.begin(), named.end(), [&](const std::string& t) {
                    return kinds.KindOf(t) == pressa::launcher::CategoryFileKind(kind);
                }))
                continue;
            EXPECT_TRUE(std::any_of(named.begin(), named.end(), [&](const std::string& t) { return Has(listed, t); }))
                << kind << " ." << ext;
        }
    }
}

// KindOf returns the database's generic icon when one is listed. Otherwise it returns the media
// type's top-level part with "-x-generic" appended, so "image/png" gives "image-x-generic". A
// string with no slash gives an empty result. The malformed lines are ignored.
TEST(MimeKinds, TheDatabasesIconElseTheMediaType) {
    std::istringstream in(
        "application/pdf:x-office-document\n"
        "application/vnd.rn-realmedia:video-x-generic\n"
        "bad line\n"
        ":no-type\n");
    MimeKinds kinds;
    kinds.Read(in);
    const std::pair<const char*, const char*> cases[] = {
        {"application/pdf", "x-office-document"},
        {"application/vnd.rn-realmedia", "video-x-generic"},
        {"image/png", "image-x-generic"},
        {"application/fits", "application-x-generic"},
        {"nonsense", ""},
    };
    for (const auto& [type, kind] : cases) EXPECT_EQ(kinds.KindOf(type), kind) << type;
}

// Checked against shared-mime-info as installed: every type an entry lists is of its
// category's kind of file, and the category's page takes a file of that type by its name.
TEST(CategoryMimeTypes, EveryListedTypeIsOfItsCategorysKindAndItsPageTakesItsFiles) {
    const MimeGlobs globs = SystemGlobs();
    const MimeKinds kinds = SystemKinds();
    ASSERT_FALSE(globs.empty()) << "shared-mime-info is not installed";
    // Checks a known icon entry, so that the generic-icons file actually loaded before kinds are
    // compared.
    ASSERT_EQ(kinds.KindOf("application/pdf"), "x-office-document") << "shared-mime-info's generic icons";
    // Each category lists at least one type. Each listed type is of the category's kind, and some
    // extension of the category maps to it, so no type is offered whose files never reach the
    // page.
    for (const auto& [kind, listed] : CategoryMimeTypes(globs, kinds)) {
        EXPECT_FALSE(listed.empty()) << kind;
        for (const std::string& type : listed) {
            EXPECT_EQ(kinds.KindOf(type), pressa::launcher::CategoryFileKind(kind)) << kind << " " << type;
            const std::vector<std::string> extensions = CategoryExtensions(kind);
            EXPECT_TRUE(std::any_of(extensions.begin(), extensions.end(),
                                    [&](const std::string& ext) { return Has(globs.TypesOfExtension(ext), type); }))
                << kind << " " << type << ": no file of it goes to the page";
        }
    }
}

// Each argument is wrapped in double quotes. Inside them, `"`, `$`, `` ` `` and backslash get a
// backslash, and that backslash is doubled again because string values are unescaped once. For
// example, `"` becomes `\\"` in the file. A `%` is doubled so it cannot read as a field code, and
// non-ASCII text passes unchanged.
TEST(DesktopEntry, ExecArgumentsAreQuotedForAnyFolder) {
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/pressa-open", "\"/usr/bin/pressa-open\""},
        {"/home/a b/bin/x", "\"/home/a b/bin/x\""},
        {"/h/\"q\"/x", "\"/h/\\\\\"q\\\\\"/x\""},
        {"/h/$HOME/x", "\"/h/\\\\$HOME/x\""},
        {"/h/`id`/x", "\"/h/\\\\`id\\\\`/x\""},
        {"/h/back\\slash", "\"/h/back\\\\\\\\slash\""},
        {"/h/100%/x", "\"/h/100%%/x\""},
        {"/h/照片/x", "\"/h/照片/x\""},
    };
    for (const auto& [argument, quoted] : cases) EXPECT_EQ(pressa::launcher::QuoteExecArgument(argument), quoted);
}

TEST(DesktopEntry, TheGeneratedEntriesPassTheValidatorAndNameTheInstalledPrograms) {
    const pressa::test::TempDir dir("pressa-entries");
    // A folder with a space and a `$` exercises both the quoting and the escaping in the generated
    // Exec lines.
    const std::string bindir = "/opt/my apps/$x/bin";
    ASSERT_TRUE(pressa::test::RunProgram({DESKTOP_ENTRIES_PROGRAM, "--bindir", bindir, "--out", dir.str()}).Ok());
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(dir.path())) files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    const std::vector<std::string> expected = {
        "pressa-compress-audio.desktop", "pressa-compress-excel.desktop", "pressa-compress-gif.desktop",
        "pressa-compress-image.desktop", "pressa-compress-pdf.desktop",   "pressa-compress-powerpoint.desktop",
        "pressa-compress-video.desktop", "pressa-compress-word.desktop",  "pressa.desktop"};
    // Nine entries: the main one plus one per keyword.
    ASSERT_EQ(files, expected);
    for (const std::string& file : files) {
        pressa::test::RunOptions options;
        options.out = options.err = pressa::test::Output::Captured;
        const pressa::test::ProgramRun run =
            pressa::test::RunProgram({"desktop-file-validate", (dir / file).string()}, options);
        // The validator must exit with 0 and print no "error" text, whatever the exit code.
        EXPECT_EQ(run.exitCode, 0) << file << "\n" << run.out << run.err;
        EXPECT_EQ(run.out.find("error"), std::string::npos) << file << "\n" << run.out;
    }
    const std::string image = pressa::test::read_file(dir / "pressa-compress-image.desktop");
    EXPECT_NE(image.find("Name=压缩图片体积\n"), std::string::npos) << image;
    // The category entry runs pressa-open with its keyword and %F, which passes the selected
    // files.
    EXPECT_NE(image.find("Exec=\"/opt/my apps/\\\\$x/bin/pressa-open\" compressimage %F\n"), std::string::npos)
        << image;
    EXPECT_NE(image.find("NoDisplay=true\n"), std::string::npos);
    // The semicolons on both sides match the whole type, not a longer type that starts with it.
    EXPECT_NE(image.find(";image/jpeg;"), std::string::npos);
    const std::string main = pressa::test::read_file(dir / "pressa.desktop");
    EXPECT_NE(main.find("Name=砾森图片压缩软件(联运版)\n"), std::string::npos) << main;
    EXPECT_NE(main.find("Exec=\"/opt/my apps/\\\\$x/bin/Pressa\"\n"), std::string::npos) << main;
    // Unlike the category entries, the main entry is not hidden.
    EXPECT_EQ(main.find("NoDisplay"), std::string::npos);
}

// Pointing --globs at a missing file makes the generator exit with 1 and name shared-mime-info on
// stderr, leaving the output folder empty.
TEST(DesktopEntry, WithoutAMimeDatabaseNoEntriesAreWritten) {
    const pressa::test::TempDir dir("pressa-entries");
    pressa::test::RunOptions options;
    options.err = pressa::test::Output::Captured;
    const pressa::test::ProgramRun run = pressa::test::RunProgram(
        {DESKTOP_ENTRIES_PROGRAM, "--bindir", "/usr/bin", "--out", dir.str(), "--globs", (dir / "none").string()},
        options);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("shared-mime-info"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
