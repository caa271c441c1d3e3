#pragma once
// The Word, Excel and PowerPoint page on the stand-in main window, with packages made once per
// test program: small ones with a photograph or two, a heavy one with many large photographs
// that takes a while, one that is not a package at all, and files of other types.
#include <filesystem>
#include <string>
#include <vector>

#include "modules/office/page/office_compress_part.h"
#include "tests/modules/document/page/doc_page_fixture.h"
#include "tests/modules/office/office_fixtures.h"

namespace pressa::test {

class OfficePageTest : public DocPageTest<COfficeCompressPart> {
protected:
    OfficePageTest()
        : DocPageTest({"part_word", "part_office_compress", L"winOfficeDropall", L"lvOffice", L"btnOfficeConvert",
                       L"winOfficeRight"}) {}

    static void SetUpTestSuite() {
        sources = new TempDir("pressa-office-page-sources");
        std::filesystem::create_directories(*sources / "文档夹");
        const std::string photo = NoiseJpegBytes(640, 480, 95);
        MediaFiles photos{{"image1.jpeg", photo}, {"image2.jpeg", NoiseJpegBytes(480, 360, 95)}};
        for (const char* name : {"年度报告.docx", "会议纪要.docx", "文档夹/方案.docx"}) {
            small.push_back(*sources / name);
            MakeOfficePackage(small.back(), "word", photos);
        }
        excel = *sources / "销售表.xlsx";
        MakeOfficePackage(excel, "xl", photos);
        slides = *sources / "演示稿.pptx";
        MakeOfficePackage(slides, "ppt", photos);
        MediaFiles many;
        const std::string large = NoiseJpegBytes(2000, 1500, 95);
        for (int i = 1; i <= 16; ++i) many.push_back({"image" + std::to_string(i) + ".jpeg", large});
        heavy = *sources / "大报告.docx";
        MakeOfficePackage(heavy, "word", many);
        sources->write("文档夹/旧格式.doc", "an old binary document\n");
        sources->write("文档夹/说明.txt", "not a document\n");
        notPackage = sources->write("伪装.docx", "plain text with a package's name\n");
        locked = *sources / "加密.docx";
        MakeOfficePackage(locked, "word", photos, {{"EncrytionInfo", "x"}});
    }
    static void TearDownTestSuite() {
        delete sources;
        sources = nullptr;
        small.clear();
    }

    void PreparePage(COfficeCompressPart& p) override { p.SetDocType(DocType()); }
    virtual int DocType() const { return 1; }

    std::map<std::string, std::string> SourceBytes() const { return BytesUnder(sources->path()); }

    static inline TempDir* sources = nullptr;
    static inline std::vector<std::filesystem::path> small;
    static inline std::filesystem::path heavy, notPackage, locked, excel, slides;
};

}  // namespace pressa::test
