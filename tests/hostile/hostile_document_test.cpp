// Hostile documents through the Word and PDF controllers, the way their pages run them: every
// file ends with a clear failure text (or a correct result), nothing is left in the output
// folder or the temporary folders after a failure, and the source is never changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "modules/office/office_compress_controller.h"
#include "modules/pdf/pdf_compress_controller.h"
#include "services/global_setting.h"
#include "services/paths.h"
#include "services/text.h"
#include "tests/hostile/hostile_support.h"
#include "tests/modules/document/doc_harness.h"
#include "tests/modules/office/office_fixtures.h"
#include "tests/modules/pdf/pdf_fixtures.h"
#include "tests/platform/archive/zip_fixtures.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using pressa::test::FakeMessageSink;
using pressa::test::FileBytes;
using pressa::test::FilesBelow;
using pressa::test::MakeRecord;
using pressa::test::PumpUntilQueueEnds;
using pressa::test::TempDir;
using pressa::test::ZipEntryDef;

namespace {

struct Outcome {
    CDocInfoItem::RunState state;
    int code;
    std::wstring text, output;
};

template <class Controller>
Outcome RunRecord(Controller& controller, FakeMessageSink& sink, const fs::path& path, bool lowerCase) {
    auto record = MakeRecord(path, lowerCase);
    controller.Start(record.get(), CDocInfoItem::RunPhase::NotStarted);
    PumpUntilQueueEnds(sink);
    std::lock_guard<std::mutex> guard(record->lock);
    return {record->runState.load(), record->resultCode, record->errorText, record->outputPath};
}

// Replaces every occurrence of `from` by `to` (same length) in the file.
void Patch(const fs::path& path, const std::string& from, const std::string& to) {
    std::string bytes = FileBytes(path);
    for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()))
        bytes.replace(at, from.size(), to);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class HostileDocuments : public testing::Test {
protected:
    void SetUp() override {
        GlobalSetting::Instance().doneCreatDir.store(false);
        fs::create_directories(out);
        office.docType_ = 1;
        office.param_.Load(1);
        office.param_.outputType = 1;
        office.param_.outputdir = Utf8ToWString(out.string()) + L"/";
        pdf.param_.Load();
        pdf.param_.outputType = 1;
        pdf.param_.outputdir = Utf8ToWString(out.string()) + L"/";
        pdf.param_.model = 0;
        pdf.param_.level = 1;
    }
    // No output and no temporary job folder outlives a failed file.
    void ExpectNothingLeft() {
        EXPECT_TRUE(FilesBelow(out).empty());
        EXPECT_TRUE(FilesBelow(PathOf(COfficePackageCompressor::TempRoot())).empty());
    }
    static fs::path PathOf(const std::wstring& w) { return fs::path(WStringToUtf8(w)); }

    TempDir dir{"pressa-hostile-doc"};
    fs::path out = dir / "out";
    FakeMessageSink sink;
    COfficeCompressController office{&sink};
    FakeMessageSink pdfSink;
    CPDFCompressController pdf{&pdfSink};
};

TEST_F(HostileDocuments, BrokenWordPackagesFailWithAReasonAndLeaveNothing) {
    const std::string types = "<Types/>";
    // A bomb: 80 MiB of zeros in well under 1 MiB of archive.
    pressa::test::WriteZip(dir / "bomb.docx",
                           {{"[Content_Types].xml", types}, {"word/document.xml", std::string(80u << 20, '\0')}});
    pressa::test::WriteZip(dir / "slip.docx", {{"[Content_Types].xml", types}, {"word/../../evil.xml", "x"}});
    pressa::test::WriteZip(dir / "absolute.docx", {{"[Content_Types].xml", types}, {"/tmp/word/evil.xml", "x"}});
    pressa::test::WriteZip(dir / "backslash.docx",
                           {{"[Content_Types].xml", types}, {"word\\..\\..\\..\\evil.xml", "x"}});
    pressa::test::WriteZip(dir / "link.docx",
                           {{"[Content_Types].xml", types}, {"word/document.xml", "/etc/passwd", ZipEntryDef::Link}});
    // Two entries of one name: the second name is patched onto the first in both directories.
    pressa::test::WriteZip(dir / "duplicate.docx", {{"[Content_Types].xml", types, ZipEntryDef::File, true},
                                                    {"word/a.xml", "<a/>", ZipEntryDef::File, true},
                                                    {"word/b.xml", "<b/>", ZipEntryDef::File, true}});
    Patch(dir / "duplicate.docx", "word/b.xml", "word/a.xml");
    // A package whose central directory is cut short.
    pressa::test::WriteZip(dir / "cut.docx",
                           {{"[Content_Types].xml", types}, {"word/document.xml", std::string(5000, 'w')}});
    {
        const std::string whole = FileBytes(dir / "cut.docx");
        std::ofstream(dir / "cut.docx", std::ios::binary | std::ios::trunc) << whole.substr(0, whole.size() - 30);
    }
    std::ofstream(dir / "empty.docx").close();

    // Each says its cause in the user's words, never the archive layer's English.
    const wchar_t* const kNotOffice = L"文件格式不正确";
    const struct {
        const char* name;
        const wchar_t* text;
    } cases[] = {
        {"bomb.docx", L"文档解压后过大，已拒绝处理"},
        {"slip.docx", L"文档中含有指向文档以外位置的条目，已拒绝处理"},
        {"absolute.docx", kNotOffice},   // no entry under a type folder
        {"backslash.docx", kNotOffice},  // likewise
        {"link.docx", L"文档中含有符号链接条目，已拒绝处理"},
        {"duplicate.docx", L"文档中含有重名的条目，文件已损坏"},
        {"cut.docx", kNotOffice},
        {"empty.docx", kNotOffice},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        const std::string before = FileBytes(dir / name);
        const Outcome o = RunRecord(office, sink, dir / name, true);
        EXPECT_EQ(o.state, CDocInfoItem::RunState::Failed);
        EXPECT_NE(o.code, 0);
        EXPECT_EQ(o.text, text) << WStringToUtf8(o.text);
        EXPECT_TRUE(o.output.empty());
        ExpectNothingLeft();
        EXPECT_EQ(FileBytes(dir / name), before);
    }
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "evil.xml"));
    EXPECT_FALSE(fs::exists("/tmp/word/evil.xml"));
}

TEST_F(HostileDocuments, AnEmptyPdfIsRefusedAtIntakeAndByARun) {
    std::ofstream(dir / "empty.pdf").close();
    int code = 0;
    std::wstring text;
    EXPECT_FALSE(CheckPdfFile(Utf8ToWString((dir / "empty.pdf").string()), code, text));
    EXPECT_EQ(code, -1);
    EXPECT_EQ(text, L"文件为空");

    const Outcome o = RunRecord(pdf, pdfSink, dir / "empty.pdf", false);
    EXPECT_EQ(o.state, CDocInfoItem::RunState::Failed);
    EXPECT_EQ(o.code, -1);
    EXPECT_EQ(o.text, L"文件为空");
    ExpectNothingLeft();

    code = 0;
    EXPECT_FALSE(CheckPdfFile(Utf8ToWString((dir / "missing.pdf").string()), code, text));
    EXPECT_EQ(text, L"输入文件错误");
    EXPECT_FALSE(CheckPdfFile(Utf8ToWString(dir.str()), code, text));
    pressa::test::MakeTinyPdf(dir / "tiny.pdf");
    EXPECT_TRUE(CheckPdfFile(Utf8ToWString((dir / "tiny.pdf").string()), code, text));
}

TEST_F(HostileDocuments, ATruncatedPdfIsRepairedAndTheRowSaysWhatWasLost) {
    pressa::test::MakePdf(dir / "whole.pdf", 2);
    const std::string whole = FileBytes(dir / "whole.pdf");
    std::ofstream(dir / "cut.pdf", std::ios::binary) << whole.substr(0, whole.size() * 3 / 10);
    const std::string before = FileBytes(dir / "cut.pdf");
    const Outcome o = RunRecord(pdf, pdfSink, dir / "cut.pdf", false);
    EXPECT_EQ(FileBytes(dir / "cut.pdf"), before);
    if (o.state == CDocInfoItem::RunState::Done) {
        // Ghostscript kept what it could read: the success names the damage and the pages.
        EXPECT_EQ(o.code, 0);
        EXPECT_EQ(o.text.rfind(L"源文件已损坏，已修复：", 0), 0u) << WStringToUtf8(o.text);
        EXPECT_TRUE(fs::exists(WStringToUtf8(o.output)));
    } else {
        EXPECT_EQ(o.state, CDocInfoItem::RunState::Failed);
        EXPECT_FALSE(o.text.empty());
        ExpectNothingLeft();
    }
}

TEST_F(HostileDocuments, RepairNotesCompareThePageCounts) {
    EXPECT_EQ(RepairNote(false, 0, 2), L"");
    EXPECT_EQ(RepairNote(false, 2, 2), L"");
    EXPECT_EQ(RepairNote(true, 0, 1), L"源文件已损坏，已修复：输出1页");
    EXPECT_EQ(RepairNote(true, 1, 1), L"源文件已损坏，已修复：输出1页");
    EXPECT_EQ(RepairNote(true, 2, 1), L"源文件已损坏，已修复：原有2页，输出1页");

    // The declared count comes from the page tree's root, not from outlines or page nodes.
    const std::string body =
        "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R /Outlines 5 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj\n"
        "5 0 obj << /Type /Outlines /Count 9 >> endobj\n";
    std::ofstream(dir / "tree.pdf", std::ios::binary) << body;
    EXPECT_EQ(DeclaredPdfPageCount(Utf8ToWString((dir / "tree.pdf").string())), 2);
    std::ofstream(dir / "cut-tree.pdf", std::ios::binary) << body.substr(0, 60);
    EXPECT_EQ(DeclaredPdfPageCount(Utf8ToWString((dir / "cut-tree.pdf").string())), 0);
}

TEST_F(HostileDocuments, EncryptedAndLoopingPdfsEndWithoutHangingAndNamesStayExact) {
    pressa::test::MakePdf(dir / "plain.pdf", 1);
    ASSERT_TRUE(pressa::test::RunProgram({"gs", "-q", "-dSAFER", "-sDEVICE=pdfwrite", "-sOwnerPassword=owner",
                                          "-sUserPassword=user", "-o", (dir / "locked.pdf").string(),
                                          (dir / "plain.pdf").string()})
                    .Ok());
    // A page tree whose only kid is the tree itself.
    std::ofstream(dir / "loop.pdf", std::ios::binary)
        << "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
           "2 0 obj << /Type /Pages /Kids [2 0 R] /Count 1 /Parent 2 0 R >> endobj\n"
           "trailer << /Root 1 0 R /Size 3 >>\n%%EOF\n";
    for (const char* name : {"locked.pdf", "loop.pdf"}) {
        SCOPED_TRACE(name);
        const std::string before = FileBytes(dir / name);
        const Outcome o = RunRecord(pdf, pdfSink, dir / name, false);
        // Ghostscript ends both well with a document of no pages: that is no result.
        EXPECT_EQ(o.state, CDocInfoItem::RunState::Failed);
        EXPECT_FALSE(o.text.empty());
        if (std::string(name) == "locked.pdf") {
            EXPECT_EQ(o.code, -2);
            EXPECT_EQ(o.text, L"文件已加密。请先解密它，然后再继续操作。");
        }
        ExpectNothingLeft();
        EXPECT_EQ(FileBytes(dir / name), before);
    }

    // A '%' in the name is Ghostscript's page-number placeholder: the output keeps the name.
    fs::copy_file(dir / "plain.pdf", dir / "report%d.pdf");
    const Outcome o = RunRecord(pdf, pdfSink, dir / "report%d.pdf", false);
    EXPECT_EQ(o.state, CDocInfoItem::RunState::Done) << WStringToUtf8(o.text);
    EXPECT_EQ(fs::path(WStringToUtf8(o.output)).filename(), "report%d.pdf");
    EXPECT_EQ(FilesBelow(out).size(), 1u);
}

}  // namespace
