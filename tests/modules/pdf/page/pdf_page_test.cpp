// The PDF page from drop to result: documents and folders dropped (the extension in any case),
// a run into the chosen folder, an encrypted document, names with "%" signs, a stop in the
// middle and a later start, the ratio combo, closing during a run.
#include <algorithm>

#include "modules/pdf/page/pdf_compress_part.h"
#include "tests/modules/document/page/doc_page_fixture.h"
#include "tests/modules/pdf/pdf_fixtures.h"
#include "tests/support/run_program.h"
#include "ui/combobox_ex.h"

namespace pressa::test {
namespace {

namespace fs = std::filesystem;
using RunState = CDocInfoItem::RunState;

// The shared page fixture set up for the PDF part. The source documents are built once and shared
// by every test in the suite.
class PdfPageTest : public DocPageTest<CPDFCompressPart> {
protected:
    // These are the part, its layout, and the names of its drop area, list, convert button and
    // right panel.
    PdfPageTest()
        : DocPageTest({"part_pdf", "part_pdf_compress", L"winPDFDropall", L"lvPDF", L"btnPDFConvert", L"winPDFRight"}) {
    }

    // Builds a two-page report, a one-page file with an upper-case .PDF extension inside a folder,
    // a copy of it whose name holds "%", a 60-page document large enough to stop mid-way, and two
    // files that must be refused: one with a near-miss extension and one with none.
    static void SetUpTestSuite() {
        sources = new TempDir("pressa-pdf-page-sources");
        fs::create_directories(*sources / "文件夹");
        MakePdf(*sources / "季度报告.pdf", 2, PdfPicture::HighRes);
        MakePdf(*sources / "文件夹/合同.PDF", 1, PdfPicture::HighRes);
        // gs itself would read the "%" as a page-number template.
        fs::copy_file(*sources / "文件夹/合同.PDF", *sources / "报告 100%.pdf");
        MakePdf(*sources / "大文档.pdf", 60, PdfPicture::HighRes);
        sources->write("文件夹/附件.pdfx", "not a document\n");
        sources->write("文件夹/无扩展名", "no extension\n");
        // gs writes a password-protected copy of the report. `made` records whether that worked,
        // and SetUp asserts it so every test stops with a clear message if it did not.
        made = RunProgram({"gs", "-q", "-dSAFER", "-sDEVICE=pdfwrite", "-o", (*sources / "加密.pdf").string(),
                           "-sOwnerPassword=owner", "-sUserPassword=user", "-dEncryptionR=3", "-dKeyLength=128",
                           (*sources / "季度报告.pdf").string()})
                   .Ok();
    }
    static void TearDownTestSuite() {
        delete sources;
        // The pointer is cleared so a later start of the suite builds the sources afresh.
        sources = nullptr;
    }
    void SetUp() override {
        DocPageTest::SetUp();
        ASSERT_TRUE(made) << "could not make the encrypted document";
    }
    // Tests snapshot this map before and after a run to show that the sources' bytes are
    // untouched.
    std::map<std::string, std::string> SourceBytes() const { return BytesUnder(sources->path()); }
    static fs::path Src(const char* name) { return *sources / name; }

    static inline TempDir* sources = nullptr;
    static inline bool made = false;
};

// Coming back to the page redraws the list but leaves the output-folder text as it was; a
// change of the general settings shows the folder the settings now hold.
TEST_F(PdfPageTest, RevisitingKeepsTheFolderTextAndASettingsChangeRefreshesIt) {
    auto* combo = host->FindChildByName2<SComboBoxEx>(L"cbx_outdir");
    ASSERT_NE(combo, nullptr);
    auto shown = [&] { return std::wstring(combo->GetListBox()->GetText(0)); };
    const std::wstring before = shown();
    ASSERT_FALSE(before.empty());
    const fs::path other = out.path() / "其他";
    fs::create_directories(other);
    // The parameter changes without telling the page. Neither the drop nor the re-attach below may
    // redraw the folder text; only OnSettingChanged does.
    page->GetParam().outputdir = Utf8ToWString(other.string()) + L"/";

    Drop({Src("季度报告.pdf")});
    ASSERT_EQ(page->GetAdapter()->getCount(), 1);
    host->Detach();
    host->Attach(page.get(), 4);
    host->UpdateLayoutNow();
    EXPECT_EQ(shown(), before) << "a revisit leaves the folder text";
    EXPECT_EQ(page->GetAdapter()->getCount(), 1) << "and the list";

    page->OnSettingChanged(false);
    EXPECT_NE(shown(), before) << "a settings change shows the new folder";
}

TEST_F(PdfPageTest, RowsShowThePdfIconAndACentredStatus) {
    Drop({Src("季度报告.pdf")});
    ASSERT_EQ(page->GetAdapter()->getCount(), 1);
    ExpectIdleRowLook(0, L"doc_file_pdf");
}

TEST_F(PdfPageTest, DroppedFilesAndFoldersRunIntoTheOutputFolderAndTheResultBoxShowsTheFirstOutput) {
    auto before = SourceBytes();
    EXPECT_EQ(Find(L"txtSupportFileFormats")->GetWindowText(), L"仅支持pdf格式文件");
    Drop({Src("季度报告.pdf"), *sources / "文件夹"});
    ASSERT_EQ(host->imports.size(), 1u);
    // imports[0] maps a refusal reason to its paths. Both sides are sorted because the order of
    // the folder walk is not fixed.
    std::vector<std::wstring> refused = host->imports[0].at(L"不支持该文件格式");
    std::sort(refused.begin(), refused.end());
    std::vector<std::wstring> expected{Path(Src("文件夹/附件.pdfx")), Path(Src("文件夹/无扩展名"))};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(refused, expected);
    EXPECT_EQ(host->importModules[0], static_cast<int>(pressa::ui::ModuleId::Pdf));
    ASSERT_EQ(page->GetAdapter()->getCount(), 2);
    // Row 1 is the folder's file, dropped after the report, and it keeps its upper-case extension.
    EXPECT_EQ(page->GetAdapter()->GetItem(1)->extension, L"PDF") << "the PDF list keeps the extension as written";

    // With the result box answered 1, the run makes exactly one show-in-folder call, for row 0's
    // output, as checked below.
    resultBoxAnswer = 1;
    DialogScript dialogs;
    ASSERT_TRUE(Convert());
    EXPECT_EQ(Find(L"btnPDFConvert")->GetWindowText(), L"停止压缩");
    ASSERT_TRUE(WaitForRunEnd());
    Tick();
    // The total status shows the percentage, then done over listed: 2 of 2.
    EXPECT_EQ(Find(L"txtTotalStatus")->GetWindowText(), L"100% 2/2");
    EXPECT_EQ(Find(L"btnPDFConvert")->GetWindowText(), L"立即压缩");
    EXPECT_EQ(resultBoxes, 1);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(Outputs().size(), 2u);
    for (CDocInfoItem* item : page->GetAdapter()->GetItems()) {
        EXPECT_EQ(item->runState.load(), RunState::Done);
        EXPECT_EQ(FsPath(item->outputPath).parent_path(), out.path());
    }
    ASSERT_EQ(shownInFolder.size(), 1u);
    EXPECT_EQ(shownInFolder[0], page->GetAdapter()->GetItem(0)->outputPath);
    EXPECT_EQ(RowText(1, L"itemTextStatus"), L"100 %");
    EXPECT_EQ(before, SourceBytes()) << "the sources are untouched";
    // One usage event is sent per document, each naming the PDF module and a result of 1.
    ASSERT_EQ(usage.events.size(), 2u);
    for (auto& [code, json] : usage.events) {
        EXPECT_NE(json.find(L"\"function_module\":\"PDF\""), std::wstring::npos) << json;
        EXPECT_NE(json.find(L"\"export_format\":\"pdf\""), std::wstring::npos);
        EXPECT_NE(json.find(L"\"result\":\"1\""), std::wstring::npos);
    }
}

TEST_F(PdfPageTest, AnEncryptedDocumentFailsWithItsReasonAndLeavesNothing) {
    Drop({Src("加密.pdf")});
    DialogScript dialogs;
    dialogs.ThenClose();
    Convert();
    ASSERT_TRUE(WaitForRunEnd());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    // A failed run shows a single dialog in mode 1, with the failed paths grouped under their
    // reason.
    EXPECT_EQ(dialogs.shown[0].mode, 1);
    EXPECT_EQ(dialogs.shown[0].lines[0], L"导出失败，失败原因如下");
    EXPECT_EQ(dialogs.shown[0].failures.at(L"文件已加密。请先解密它，然后再继续操作。"),
              (std::vector<std::wstring>{Path(Src("加密.pdf"))}));
    EXPECT_EQ(RowText(0, L"itemTextStatus"), L"失败");
    EXPECT_TRUE(Outputs().empty());
    ASSERT_EQ(usage.events.size(), 1u);
    // The failed document's usage event reports a result of 0.
    EXPECT_NE(usage.events[0].second.find(L"\"result\":\"0\""), std::wstring::npos);
}

// Ghostscript reads "%" in an output name as a page-number template: the name must still come
// out as it was, in one file.
TEST_F(PdfPageTest, ADocumentWithPercentSignsInItsNameComesOutUnderTheSameName) {
    Drop({Src("报告 100%.pdf")});
    Convert();
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(resultBoxes, 1);
    auto outputs = Outputs();
    ASSERT_EQ(outputs.size(), 1u);
    // The output must start with the full source name, "%" included, and end in .pdf; exactly one
    // file is expected.
    EXPECT_EQ(outputs[0].filename().string().find("报告 100%"), 0u) << outputs[0];
    EXPECT_EQ(outputs[0].extension(), ".pdf");
}

TEST_F(PdfPageTest, AStopInTheMiddleLeavesNoPartialOutputAndALaterStartDoesTheRest) {
    auto before = SourceBytes();
    Drop({Src("大文档.pdf"), Src("季度报告.pdf")});
    DialogScript dialogs;
    Convert();
    // Waits until the large document's mission is running, then spins the loop for 300 ms with a
    // predicate that is never true, so the stop lands in the middle of that document.
    PollUntil([&] { return page->GetManager().GetRunningCount() == 1; });
    pressa::kit::TestDriver::RunUntil([] { return false; }, std::chrono::milliseconds(300));
    ASSERT_EQ(page->GetAdapter()->GetItem(0)->runState.load(), RunState::Running);
    // During a run the convert button stops it. Both rows return to pending, no result box opens
    // and no output survives.
    Convert();
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(resultBoxes, 0);
    EXPECT_TRUE(Outputs().empty()) << "the stopped document's output is gone";
    for (int row = 0; row < 2; ++row) EXPECT_EQ(RowText(row, L"itemTextStatus"), L"待处理");

    Convert();
    // The restart runs both documents, so the wait is longer to allow for the 60-page one.
    ASSERT_TRUE(WaitForRunEnd(std::chrono::seconds(300)));
    EXPECT_EQ(Outputs().size(), 2u);
    EXPECT_EQ(resultBoxes, 1);
    EXPECT_EQ(before, SourceBytes());
}

TEST_F(PdfPageTest, ClosingDuringARunWaitsForTheMissionsUnderTheMaskAndThenClosesByItself) {
    Drop({Src("大文档.pdf")});
    DialogScript dialogs;
    Convert();
    PollUntil([&] { return page->GetManager().GetRunningCount() == 1; });
    // The first request is refused (the page answers with its stop); the page's own second
    // one, once the missions have ended, closes.
    ::PostMessage(host->m_hWnd, WM_CLOSE, 0, 0);
    pressa::kit::TestDriver::RunUntilIdle();
    EXPECT_TRUE(page->IsClosePending());
    ASSERT_TRUE(pressa::kit::TestDriver::RunUntil([&] { return host->closed; }, std::chrono::seconds(60)));
    EXPECT_EQ(host->closeAsked, 2);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(Outputs().empty());
}

TEST_F(PdfPageTest, TheRatioComboShowsTheStepAtOrBelowTheStoredRatioAndStoresItsValue) {
    auto* ratio = host->FindChildByName2<SComboBoxEx>(L"cbxPDFCompressRatio");
    ASSERT_EQ(ratio->GetCount(), 10);
    EXPECT_EQ(ratio->GetLBText(0), L"10");
    EXPECT_EQ(ratio->GetLBText(9), L"100");
    struct Case {
        int stored;
        int shown;
    };
    // Each stored ratio maps to index stored/10 - 1: 55 gives 4 (the 50 step), 5 gives -1 (no item
    // chosen), 100 gives 9 and 10 gives 0.
    const Case cases[] = {{55, 4}, {5, -1}, {100, 9}, {10, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // A fresh page reads the stored value.
        ClosePage();
        CPDFOutParam param;
        param.Load();
        param.ratio = c.stored;
        param.Save();
        OpenPage("part_pdf", "part_pdf_compress");
        ratio = host->FindChildByName2<SComboBoxEx>(L"cbxPDFCompressRatio");
        EXPECT_EQ(ratio->GetCurSel(), c.shown);
        EXPECT_EQ(page->GetParam().ratio, c.stored) << "unchanged until an item is chosen";
    }
    // Item 4 stores (4 + 1) × 10 = 50.
    ratio->SetCurSel(4);
    EXPECT_EQ(page->GetParam().ratio, 50);
}

TEST_F(PdfPageTest, TheModeComboSwitchesBetweenTheStrengthAndTheRatio) {
    Drop({Src("季度报告.pdf")});
    auto* model = host->FindChildByName2<SComboBoxEx>(L"cbxPDFCompressModel");
    // Item 1 of the mode combo hides the strength row and shows the ratio row, as on the Office
    // page.
    model->SetCurSel(1);
    EXPECT_EQ(page->GetParam().model, 1);
    EXPECT_FALSE(Find(L"winCompressLevel")->IsVisible());
    EXPECT_TRUE(Find(L"winCompressRatio")->IsVisible());
    host->FindChildByName2<SComboBoxEx>(L"cbxPDFCompressLevel")->SetCurSel(0);
    EXPECT_EQ(page->GetParam().level, 0);
}

}  // namespace
}  // namespace pressa::test
