// The document record: what its builders fill in, and its release by the list.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "modules/document/doc_info_item.h"
#include "services/text.h"
#include "tests/support/temp_dir.h"

using pressa::test::TempDir;

namespace {

// Converts a path through UTF-8 to the wide text the record takes; the expected paths and names
// use the same conversion.
std::wstring W(const std::filesystem::path& path) { return Utf8ToWString(path.string()); }

TEST(DocRecord, BuildersFillTheTexts) {
    TempDir dir;
    dir.write("Report.DOCX", std::string(2048, 'x'));
    dir.write("Scan.PDF", "%PDF");
    struct Case {
        const char* name;
        bool lower;
        const wchar_t* title;
        const wchar_t* extension;
        int64_t size;
    };
    // With lower set, the extension is lower-cased (DOCX gives docx); without it, PDF keeps its
    // case. gone.xlsx is never written, so its size is 0.
    const Case cases[] = {
        {"Report.DOCX", true, L"Report", L"docx", 2048},
        {"Scan.PDF", false, L"Scan", L"PDF", 4},
        {"gone.xlsx", true, L"gone", L"xlsx", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* record = new CDocInfoItem(W(dir / c.name), c.lower);
        EXPECT_EQ(record->title, c.title);
        EXPECT_EQ(record->fileName, Utf8ToWString(c.name));
        EXPECT_EQ(record->path, W(dir / c.name));
        EXPECT_EQ(record->extension, c.extension);
        EXPECT_EQ(record->sourceSize, c.size);
        EXPECT_EQ(record->sizeText, FormatFileSize(static_cast<uint64_t>(c.size)));
        // The source stream is expected open only for the two files that were written.
        EXPECT_EQ(record->sourceStream.is_open(), c.size > 0);
        EXPECT_EQ(record->resultSizeText, L"--");
        EXPECT_EQ(record->runState.load(), CDocInfoItem::RunState::Idle);
        EXPECT_EQ(record->runPhase.load(), CDocInfoItem::RunPhase::NotStarted);
        EXPECT_TRUE(record->ready && record->listed && record->free);
        record->Release();  // free is set: destroyed at once (a leak would show)
    }
}

// A record that is not free survives Release with only listed cleared. It is then set free and
// released again so that it is destroyed.
TEST(DocRecord, ReleaseOfARecordThatIsNotFreeOnlyUnlistsIt) {
    TempDir dir;
    auto* record = new CDocInfoItem(W(dir.write("a.docx", "x")));
    record->free = false;
    record->Release();
    EXPECT_FALSE(record->listed);
    record->free = true;
    record->Release();
}

}  // namespace
