// Every failure cause of the image, video, GIF, audio, PDF and Office modules against the text
// the user reads: each is Chinese, and none is a library's English text or an internal name.
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <map>
#include <string>

#include "engine/engine_error.h"
#include "modules/audio/ca_task.h"
#include "modules/image/img_convert_task.h"
#include "modules/office/office_failure_text.h"
#include "modules/pdf/pdf_gs_compressor.h"
#include "modules/video/video_mission.h"
#include "services/failure_text.h"
#include "services/text.h"

namespace {

using pressa::imaging::ImgFailure;
using pressa::services::FailureCause;
using pressa::services::FileSide;

// Scans for any code point in the CJK Unified Ideographs block U+4E00–U+9FFF, so one ideograph is
// enough. Full-width punctuation such as "，" (U+FF0C) or "！" does not count, and an empty string
// returns false, so an empty message fails the check.
bool HasChinese(const std::wstring& text) {
    for (wchar_t c : text)
        if (c >= 0x4E00 && c <= 0x9FFF) return true;
    return false;
}

// Every message a page may show passes three checks: it holds Chinese, it has no "::" as a
// qualified C++ name would, and it does not hold "错误模块". Each check streams the text as UTF-8, so
// a failure prints the message itself.
void ExpectUserText(const std::wstring& text) {
    EXPECT_TRUE(HasChinese(text)) << WStringToUtf8(text);
    EXPECT_EQ(text.find(L"::"), std::wstring::npos) << WStringToUtf8(text);
    EXPECT_EQ(text.find(L"错误模块"), std::wstring::npos) << WStringToUtf8(text);
}

// True when the text holds a run of ASCII letters as long as a library's word: "File",
// "exists", "unsafe" (a format such as "%d" or a unit such as "MB" is shorter).
bool HasAsciiWords(const std::wstring& text) {
    int run = 0;
    for (wchar_t c : text) {
        // The run counts consecutive ASCII letters, and any other character (a digit, '%', a
        // space, an ideograph) resets it to 0. "%d" reaches 1, "MB" reaches 2, and "File" reaches
        // 4 and returns true. The c < 0x80 test comes first, so std::isalpha only ever sees values
        // inside the char range.
        run = (c < 0x80 && std::isalpha(static_cast<int>(c))) ? run + 1 : 0;
        if (run >= 4) return true;
    }
    return false;
}

// The texts of the modules' own failures: no word of a library at all.
void ExpectOwnText(const std::wstring& text) {
    // This is stricter than ExpectUserText and is used where the module writes the whole text
    // itself. English passed in as the library's text must not reach the result at all.
    ExpectUserText(text);
    EXPECT_FALSE(HasAsciiWords(text)) << WStringToUtf8(text);
}

// The errnos a file operation meets.
constexpr int kErrnos[] = {0,      ENOSPC, EDQUOT, EFBIG, EACCES,       EPERM,  EROFS, ENOENT, ENOTDIR,
                           EISDIR, EEXIST, ELOOP,  EXDEV, ENAMETOOLONG, ENOMEM, EIO,   EINVAL};

TEST(ModuleMessages, EveryImageFailureSaysWhyInChinese) {
    struct Case {
        ImgFailure kind;
        int err;
        const wchar_t* expected;  // null: any user text
    } cases[] = {
        {ImgFailure::TooLarge, 0, L"图片尺寸过大，无法压缩"},
        {ImgFailure::Unreadable, 0, L"文件已损坏，无法完整读取"},
        {ImgFailure::WriteFailed, ENOSPC, L"硬件(磁盘)存储空间不足"},
        {ImgFailure::WriteFailed, EROFS, L"当前路径下无法创建文件，请更换输出目录"},
        {ImgFailure::WriteFailed, ENOENT, L"该输出目录不存在！"},
        {ImgFailure::WriteFailed, 0, L"文件压缩失败"},
        {ImgFailure::Other, 0, L"文件压缩失败"},
        {ImgFailure::None, 0, L"文件压缩失败"},
    };
    // Each result carries an English errorText, yet the exact Chinese text is required. So
    // FailureTextOf must choose from the failure kind and errno alone. WriteFailed with errno 0
    // falls back to the same generic text as Other and None.
    for (const auto& c : cases) {
        // The kind is traced as an int because gtest has no printer for the enum.
        SCOPED_TRACE(static_cast<int>(c.kind));
        CImgTaskResult r;
        r.state = ImgTaskState::Failed;
        r.errorText = L"the library's own English text";
        r.failure = {c.kind, c.err};
        const std::wstring text = CConvertTask::FailureTextOf(r);
        ExpectUserText(text);
        EXPECT_EQ(text, c.expected);
    }
    // Every errno is swept through WriteFailed with an otherwise default result. Only some user
    // text is required here, not an exact one, since most errnos have no dedicated message.
    for (int err : kErrnos) {
        CImgTaskResult r;
        r.failure = {ImgFailure::WriteFailed, err};
        ExpectUserText(CConvertTask::FailureTextOf(r));
    }
}

TEST(ModuleMessages, EveryEngineCodeGivesTheVideoPageAChineseText) {
    // Each code in the engine's table goes in together with the engine's own UTF-8 text, widened.
    // UserTextOf must still answer in Chinese whatever that text says.
    for (int i = 0; i < pressa::engine::FFmpegErrorTableSize; ++i) {
        const int32_t code = FFmpegErrorTable[i].code;
        SCOPED_TRACE(FFmpegErrorTable[i].name);
        ExpectUserText(CVVideoCompressMission::UserTextOf(code, Utf8ToWString(pressa::engine::EngineErrorText(code))));
    }
    for (int err : kErrnos) {
        // AVERROR negates the errno, as FFmpeg codes are negative: ENOSPC becomes -ENOSPC.
        const int32_t code = AVERROR(err);
        SCOPED_TRACE(err);
        ExpectUserText(CVVideoCompressMission::UserTextOf(code, Utf8ToWString(pressa::engine::EngineErrorText(code))));
    }
    // Codes the engine's table does not know get FFmpeg's English: never shown.
    for (int32_t code : {AVERROR(ENOLCK), AVERROR(EXDEV), AVERROR_HTTP_NOT_FOUND, -123456, 1}) {
        SCOPED_TRACE(code);
        ExpectUserText(CVVideoCompressMission::UserTextOf(code, Utf8ToWString(pressa::engine::EngineErrorText(code))));
    }
    // A full disk maps to its fixed Chinese text even when the English description is passed in.
    // The engine's own frame-size code gets its own message with an empty text.
    EXPECT_EQ(CVVideoCompressMission::UserTextOf(AVERROR(ENOSPC), L"No space left on device"),
              L"硬件(磁盘)存储空间不足");
    EXPECT_EQ(CVVideoCompressMission::UserTextOf(pressa::engine::kEngineErrorFrameTooLarge, L""),
              L"视频画面尺寸过大，无法压缩");
}

TEST(ModuleMessages, EveryAudioEngineFailureGivesAChineseText) {
    for (int i = 0; i < pressa::engine::FFmpegErrorTableSize; ++i) {
        const int32_t code = FFmpegErrorTable[i].code;
        SCOPED_TRACE(FFmpegErrorTable[i].name);
        // The audio path takes the engine text as a narrow std::string, so there is no conversion
        // here, unlike the video page.
        ExpectUserText(CaTaskCompress::EngineFailureText(code, pressa::engine::EngineErrorText(code)));
    }
    for (int err : kErrnos) {
        SCOPED_TRACE(err);
        const int32_t code = AVERROR(err);
        ExpectUserText(CaTaskCompress::EngineFailureText(code, pressa::engine::EngineErrorText(code)));
        // The same English text for every errno must give a result with no ASCII word. This proves
        // the given text is never shown.
        ExpectOwnText(CaTaskCompress::EngineFailureText(code, "Input/output error"));
    }
    EXPECT_EQ(CaTaskCompress::EngineFailureText(AVERROR(ENOSPC), "No space left on device"), L"硬件(磁盘)存储空间不足");
    // An unknown code with English text falls back to the generic compression failure.
    EXPECT_EQ(CaTaskCompress::EngineFailureText(-123456, "Invalid data found"), L"文件压缩失败");
    // Only a full disk and a file too large for it are certain to be the output's.
    for (int err : kErrnos) {
        SCOPED_TRACE(err);
        // Exactly ENOSPC, EDQUOT and EFBIG of the swept errnos count as output causes. EACCES or
        // ENOENT, for example, give false.
        EXPECT_EQ(CaTaskCompress::IsOutputCause(err), err == ENOSPC || err == EDQUOT || err == EFBIG);
    }
}

// If kAllPdfFailures holds a kind the map lacks, expected.at throws std::out_of_range and gtest
// fails the test. So the map must name every kind.
TEST(ModuleMessages, EveryPdfFailureHasItsChineseText) {
    const std::map<PdfFailure, std::wstring> expected = {
        {PdfFailure::InputMissing, L"输入文件错误"},
        {PdfFailure::InputEmpty, L"文件为空"},
        {PdfFailure::NoInstance, L"创建压缩实例错误"},
        {PdfFailure::RunFailed, L"压缩失败"},
        {PdfFailure::Encrypted, L"文件已加密。请先解密它，然后再继续操作。"},
        {PdfFailure::NoPages, L"源文件已损坏，没有可读取的页面"},
    };
    for (PdfFailure failure : kAllPdfFailures) {
        SCOPED_TRACE(static_cast<int>(failure));
        ExpectOwnText(PdfFailureText(failure));
        EXPECT_EQ(PdfFailureText(failure), expected.at(failure));
    }
}

// These cases go through the exception overload. One fault can map to different texts by errno:
// Read with EBADMSG reads as a damaged file, while Read with ENOENT reads as a missing one. Write
// with ENOSPC is a full disk, while Write with EACCES is a failed temporary write.
TEST(ModuleMessages, EveryOfficeArchiveFailureSaysItsCauseInChinese) {
    using bit7z::BitFault;
    struct Case {
        BitFault fault;
        int err;
        const wchar_t* expected;
    } cases[] = {
        {BitFault::UnsafePath, EPERM, L"文档中含有指向文档以外位置的条目，已拒绝处理"},
        {BitFault::Link, EPERM, L"文档中含有符号链接条目，已拒绝处理"},
        {BitFault::Conflict, EEXIST, L"文档中含有重名的条目，文件已损坏"},
        {BitFault::TooLarge, EFBIG, L"文档解压后过大，已拒绝处理"},
        {BitFault::Damaged, EBADMSG, L"文件已损坏，无法完整读取"},
        {BitFault::Read, EBADMSG, L"文件已损坏，无法完整读取"},
        {BitFault::Read, ENOENT, L"文件不存在；文件可能被删除/重命名或被移动到其他路径"},
        {BitFault::Unsupported, ENOTSUP, L"不支持该文件格式"},
        {BitFault::Write, ENOSPC, L"硬件(磁盘)存储空间不足"},
        {BitFault::Write, EACCES, L"临时文件写入失败"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WStringToUtf8(c.expected));
        EXPECT_EQ(pressa::office::ArchiveFailureText(bit7z::BitException(c.err, "some English text", c.fault)),
                  c.expected);
    }
    // The (fault, errno) overload is swept over every listed fault, Cancelled included, crossed
    // with every errno. Each pair must give the module's own text with no library words.
    for (BitFault fault :
         {BitFault::Read, BitFault::Damaged, BitFault::Unsupported, BitFault::UnsafePath, BitFault::Link,
          BitFault::Conflict, BitFault::TooLarge, BitFault::Write, BitFault::Cancelled}) {
        for (int err : kErrnos) {
            SCOPED_TRACE(err);
            ExpectOwnText(pressa::office::ArchiveFailureText(fault, err));
        }
    }
    for (int err : kErrnos) {
        SCOPED_TRACE(err);
        ExpectOwnText(pressa::office::PackingFailureText(err));
    }
    // For packing, ENOENT is read as a missing output folder, not a missing source.
    EXPECT_EQ(pressa::office::PackingFailureText(ENOSPC), L"硬件(磁盘)存储空间不足");
    EXPECT_EQ(pressa::office::PackingFailureText(ENOENT), L"该输出目录不存在！");
}

// The shared texts are checked for every cause in AllFailureCauses and for every errno on both the
// source side and the output side.
TEST(ModuleMessages, EveryCauseAndErrnoOfTheSharedTextsIsChinese) {
    for (FailureCause cause : pressa::services::AllFailureCauses())
        ExpectUserText(pressa::services::FailureText(cause));
    for (int err : kErrnos) {
        for (FileSide side : {FileSide::Source, FileSide::Output}) {
            SCOPED_TRACE(err);
            ExpectUserText(pressa::services::FailureTextOfErrno(err, side));
        }
    }
}

}  // namespace
