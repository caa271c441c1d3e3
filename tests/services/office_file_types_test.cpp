// Which paths the Word, Excel and PowerPoint pages take: the Open XML extension, in any case,
// and nothing else.
#include <gtest/gtest.h>

#include "services/office_file_types.h"
#include "services/text.h"

namespace {

// Every path is checked against all three predicates, so each case also proves that a path is
// claimed by one page or by none, never by two.
TEST(OfficeFileTypesTest, EachPageTakesItsOwnOpenXmlExtensionOnly) {
    struct Case {
        const wchar_t* path;
        bool word, excel, powerPoint;
    };
    // Upper, lower and mixed case of each extension are taken. Older binary formats, macro-enabled
    // variants, a further suffix, a folder or bare name that equals the extension, a trailing dot
    // and the empty path are all refused.
    const Case cases[] = {
        {L"/d/report.docx", true, false, false},
        {L"/d/report.DOCX", true, false, false},
        {L"/d/report.Docx", true, false, false},
        {L"report.docx", true, false, false},
        {L"/d/sheet.xlsx", false, true, false},
        {L"/d/SHEET.XLSX", false, true, false},
        {L"/d/slides.pptx", false, false, true},
        {L"/d/slides.PpTx", false, false, true},
        {L"/d/report.doc", false, false, false},
        {L"/d/report.docm", false, false, false},
        {L"/d/sheet.xls", false, false, false},
        {L"/d/sheet.xlsm", false, false, false},
        {L"/d/slides.ppt", false, false, false},
        {L"/d/report.docx.bak", false, false, false},
        {L"/d/docx", false, false, false},  // a name, not an extension
        {L"/d.docx/report", false, false, false},
        {L"/d/report.", false, false, false},
        {L"", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WStringToUtf8(c.path));
        EXPECT_EQ(IsWordFile(c.path), c.word);
        EXPECT_EQ(IsExcelFile(c.path), c.excel);
        EXPECT_EQ(IsPowerPointFile(c.path), c.powerPoint);
    }
}

}  // namespace
