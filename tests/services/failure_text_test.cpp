/*
 * Checks how an errno value, together with the side of the copy it arose on (source or output),
 * maps to a failure cause, and the Chinese text each cause carries. The table shows which codes
 * change meaning with the side and which fall back to Failed. Every cause listed by
 * AllFailureCauses must have its own distinct text containing non-ASCII characters.
 */
#include "services/failure_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>

#include "services/text.h"

using namespace pressa::services;

namespace {

// A text holds Chinese when some character lies beyond ASCII.
bool HasNonAscii(const std::wstring& text) {
    for (wchar_t c : text)
        if (c > 0x7F) return true;
    return false;
}

TEST(FailureText, ErrnoOfEachSideMapsToItsCause) {
    // ENOENT changes meaning with the side: on the output it means the folder is missing, on the
    // source the file itself. EACCES also differs by side. ENAMETOOLONG gives NameTooLong on both
    // sides, and EIO and 0 fall back to Failed.
    struct Case {
        int err;
        FileSide side;
        FailureCause cause;
    } cases[] = {
        {ENOSPC, FileSide::Output, FailureCause::DiskFull},
        {EDQUOT, FileSide::Output, FailureCause::DiskFull},
        {EFBIG, FileSide::Output, FailureCause::FileTooLarge},
        {EACCES, FileSide::Output, FailureCause::FolderNotWritable},
        {EPERM, FileSide::Output, FailureCause::FolderNotWritable},
        {EROFS, FileSide::Output, FailureCause::FolderNotWritable},
        {ENOENT, FileSide::Output, FailureCause::OutputFolderMissing},
        {ENOTDIR, FileSide::Output, FailureCause::OutputPathError},
        {ENOENT, FileSide::Source, FailureCause::SourceMissing},
        {EACCES, FileSide::Source, FailureCause::SourceUnreadable},
        {EISDIR, FileSide::Source, FailureCause::SourceUnreadable},
        {ENAMETOOLONG, FileSide::Output, FailureCause::NameTooLong},
        {ENAMETOOLONG, FileSide::Source, FailureCause::NameTooLong},
        {ENOMEM, FileSide::Source, FailureCause::OutOfMemory},
        {EEXIST, FileSide::Output, FailureCause::OutputPathError},
        {EIO, FileSide::Output, FailureCause::Failed},
        {0, FileSide::Output, FailureCause::Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        EXPECT_EQ(CauseOfErrno(c.err, c.side), c.cause);
        // The text of an errno must be exactly the text of its cause, so the two lookups cannot
        // drift apart.
        EXPECT_EQ(FailureTextOfErrno(c.err, c.side), FailureText(c.cause));
    }
}

TEST(FailureText, EveryCauseHasItsOwnChineseText) {
    std::set<std::wstring> texts;
    for (FailureCause cause : AllFailureCauses()) {
        const std::wstring text = FailureText(cause);
        SCOPED_TRACE(WStringToUtf8(text));
        EXPECT_TRUE(HasNonAscii(text));
        // set::insert yields false in second when the text is already present, which catches two
        // causes sharing one text.
        EXPECT_TRUE(texts.insert(text).second) << "two causes share a text";
    }
    EXPECT_STREQ(FailureText(FailureCause::Failed), L"文件压缩失败");
    EXPECT_STREQ(FailureText(FailureCause::DiskFull), L"硬件(磁盘)存储空间不足");
    EXPECT_STREQ(FailureText(FailureCause::UnsupportedFormat), L"不支持该文件格式");
}

}  // namespace
