// The Office and PDF settings on their shared base: defaults, the range table, sections and
// when each saves.
#include <gtest/gtest.h>

#include <filesystem>

#include "modules/office/office_out_param.h"
#include "modules/pdf/pdf_out_param.h"
#include "services/global_setting.h"
#include "services/text.h"
#include "tests/platform/archive/zip_fixtures.h"
#include "tests/support/temp_dir.h"

using pressa::document::CDocOutParamBase;
using pressa::services::Utf16leToWString;

namespace fs = std::filesystem;

namespace {

// Turns a filesystem path into the wide string that CFileIni::SetFile takes.
constexpr auto W = pressa::test::WidePath;

// The INI file as text (it is kept in UTF-16LE with a byte-order mark).
std::wstring IniText(const fs::path& file) {
    // Anything shorter than the two-byte mark, or not starting with FF FE, gives a readable marker
    // instead of a decoded string, so a failed expectation shows why; otherwise the bytes after
    // the mark are decoded.
    const std::string bytes = pressa::test::read_file(file);
    if (bytes.size() < 2 || bytes.compare(0, 2, "\xFF\xFE") != 0) return L"<no UTF-16LE mark>";
    return Utf16leToWString(std::string_view(bytes).substr(2));
}

fs::path DataDir() { return pressa::test::data_dir(); }

// Writes one section of a module's settings file through a settings object of our own.
void StoreRaw(const fs::path& file, const wchar_t* section,
              const std::vector<std::pair<const wchar_t*, std::wstring>>& kv) {
    // A separate CFileIni on the same file lets a test plant values, including out-of-range ones,
    // that the settings classes would never save themselves.
    CFileIni ini;
    ini.SetFile(W(file));
    ini.section = section;
    for (const auto& [k, v] : kv) ini.WriteString(k, v.c_str());
}

class DocSettings : public testing::Test {
protected:
    // Each test starts as a first start; the constructors below create the folders and files
    // again.
    void SetUp() override {
        fs::remove_all(DataDir() / "module-office");
        fs::remove_all(DataDir() / "module-pdf");
    }
    fs::path OfficeIni() const { return DataDir() / "module-office/config.ini"; }
    fs::path PdfIni() const { return DataDir() / "module-pdf/config.ini"; }
    // The expected default output folder, with the trailing slash that outputdir keeps.
    std::wstring Desktop() const { return GetDesktopFolder() + L"/"; }
};

TEST_F(DocSettings, AFirstStartHasDefaultsAndWritesTheKeysInOrder) {
    {
        COfficeOutParam param;
        EXPECT_EQ(IniText(OfficeIni()), L"");  // created empty, UTF-16LE
        param.Load(1);
        EXPECT_EQ(param.outputdir, Desktop());
        EXPECT_EQ(param.outputType, 0);
        EXPECT_EQ(param.model, 0);
        EXPECT_EQ(param.level, 1);
        EXPECT_EQ(param.ratio, 50);
        param.Save(0);
        const std::wstring text = IniText(OfficeIni());
        // find gives npos, the largest size_t, for a missing key, so a missing earlier key makes
        // the < chain fail; outputType is asserted first because, as the last in the chain, a
        // missing one would still pass dir < type.
        const size_t model = text.find(L"model="), level = text.find(L"level="), ratio = text.find(L"ratio="),
                     dir = text.find(L"outputdir="), type = text.find(L"outputType=");
        ASSERT_NE(type, std::wstring::npos) << text;
        EXPECT_TRUE(text.find(L"[WORD]") < model && model < level && level < ratio && ratio < dir && dir < type)
            << text;
        EXPECT_NE(text.find(L"outputdir=" + Desktop()), std::wstring::npos);
    }
    // Load and Save without arguments write the PDF settings under [PDF] in their own file.
    CPDFOutParam pdf;
    pdf.Load();
    pdf.Save();
    EXPECT_NE(IniText(PdfIni()).find(L"[PDF]"), std::wstring::npos);
}

TEST_F(DocSettings, LoadedValuesOutsideTheirRangeFallBack) {
    struct Case {
        const wchar_t* key;
        const wchar_t* stored;
        // A pointer to a base member lets one table check COfficeOutParam and CPDFOutParam alike,
        // e.g. "30abc" loads as 30 while "abc", "0" and "101" fall back to 50.
        int CDocOutParamBase::*member;
        int loaded;
    };
    const Case cases[] = {
        {L"ratio", L"0", &CDocOutParamBase::ratio, 50},
        {L"ratio", L"101", &CDocOutParamBase::ratio, 50},
        {L"ratio", L"abc", &CDocOutParamBase::ratio, 50},
        {L"ratio", L"100", &CDocOutParamBase::ratio, 100},
        {L"ratio", L"1", &CDocOutParamBase::ratio, 1},
        {L"ratio", L"30abc", &CDocOutParamBase::ratio, 30},
        {L"level", L"3", &CDocOutParamBase::level, 1},
        {L"level", L"2", &CDocOutParamBase::level, 2},
        {L"model", L"-1", &CDocOutParamBase::model, 0},
        {L"model", L"1", &CDocOutParamBase::model, 1},
        {L"outputType", L"2", &CDocOutParamBase::outputType, 0},
        {L"outputType", L"1", &CDocOutParamBase::outputType, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::wstring(c.key) + L"=" + c.stored);
        fs::remove_all(DataDir() / "module-office");
        fs::remove_all(DataDir() / "module-pdf");
        {
            // Constructing both objects creates the two folders and files that StoreRaw then
            // writes into.
            COfficeOutParam office;  // makes the folder
            CPDFOutParam pdf;
            office.documentType = -1;  // so that its destructor writes nothing
        }
        // EXCEL is the section Load(2) reads, as the section test below shows.
        StoreRaw(OfficeIni(), L"EXCEL", {{c.key, c.stored}});
        StoreRaw(PdfIni(), L"PDF", {{c.key, c.stored}});
        COfficeOutParam office;
        office.Load(2);
        EXPECT_EQ(office.*(c.member), c.loaded);
        // Without this, the destructor would save the loaded value back into the file.
        office.documentType = -1;
        CPDFOutParam pdf;
        pdf.Load();
        EXPECT_EQ(pdf.*(c.member), c.loaded);
    }
}

TEST_F(DocSettings, TheOutputFolderIsTakenAsStoredUnlessEmpty) {
    { COfficeOutParam make; }
    // An empty stored folder falls back to the desktop, while a folder that does not exist is kept
    // as stored, so Load does no existence check.
    StoreRaw(OfficeIni(), L"WORD", {{L"outputdir", L""}});
    StoreRaw(OfficeIni(), L"POWERPOINT", {{L"outputdir", L"/no/such/folder/"}});
    COfficeOutParam word;
    word.Load(1);
    EXPECT_EQ(word.outputdir, Desktop());
    COfficeOutParam ppt;
    ppt.Load(3);
    EXPECT_EQ(ppt.outputdir, L"/no/such/folder/");
}

TEST_F(DocSettings, ThePagesKeepOneSectionEach) {
    {
        // All three share one file; each destructor saves its own section: 1 to WORD, 2 to EXCEL,
        // 3 to POWERPOINT.
        COfficeOutParam word, excel, ppt;
        word.Load(1);
        excel.Load(2);
        ppt.Load(3);
        word.ratio = 11;
        excel.ratio = 22;
        ppt.ratio = 33;
    }  // each saves its own section on the way out
    COfficeOutParam word, excel, ppt;
    word.Load(1);
    excel.Load(2);
    ppt.Load(3);
    EXPECT_EQ(word.ratio, 11);
    EXPECT_EQ(excel.ratio, 22);
    EXPECT_EQ(ppt.ratio, 33);
}

TEST_F(DocSettings, SaveChoosesTheSectionFromItsArgumentOrTheLastLoad) {
    {
        COfficeOutParam param;
        param.Load(2);
        param.ratio = 77;
        param.Save(0);  // the section of the last load
        EXPECT_EQ(param.documentType, 2);
        param.ratio = 88;
        param.Save(3);  // a non-zero argument wins and is kept
        EXPECT_EQ(param.documentType, 3);
    }
    const std::wstring text = IniText(OfficeIni());
    // The object was only loaded with 2 and saved with 0 and 3, so no [WORD] section may appear.
    const size_t excel = text.find(L"[EXCEL]"), ppt = text.find(L"[POWERPOINT]");
    ASSERT_NE(excel, std::wstring::npos);
    ASSERT_NE(ppt, std::wstring::npos);
    EXPECT_NE(text.find(L"ratio=77", excel), std::wstring::npos);
    EXPECT_NE(text.find(L"ratio=88", ppt), std::wstring::npos);
    EXPECT_EQ(text.find(L"[WORD]"), std::wstring::npos);

    // Load(0) reads nothing and only applies the range table.
    COfficeOutParam none;
    none.ratio = 500;
    // Even with no section read, the range table still turns 500 into the default 50.
    none.Load(0);
    EXPECT_EQ(none.ratio, 50);
}

TEST_F(DocSettings, OnlyTheOfficeSettingsSaveWhenDestroyed) {
    {
        COfficeOutParam office;
        office.Load(1);
        office.level = 2;
        CPDFOutParam pdf;
        pdf.Load();
        pdf.level = 2;
    }
    // The Office destructor saved level=2; the PDF object was never saved, so its file has no
    // level key.
    EXPECT_NE(IniText(OfficeIni()).find(L"level=2"), std::wstring::npos);
    EXPECT_EQ(IniText(PdfIni()).find(L"level"), std::wstring::npos);
}

}  // namespace
