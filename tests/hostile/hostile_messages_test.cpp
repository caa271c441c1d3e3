// Every failure cause of the image, video and GIF modules against the text the user reads:
// each is Chinese, and none is a library's English text or an internal name.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "engine/engine_error.h"
#include "modules/image/img_convert_task.h"
#include "modules/video/video_mission.h"
#include "services/failure_text.h"
#include "services/text.h"

namespace {

using pressa::imaging::ImgFailure;
using pressa::services::FailureCause;
using pressa::services::FileSide;

bool HasChinese(const std::wstring& text) {
    for (wchar_t c : text)
        if (c >= 0x4E00 && c <= 0x9FFF) return true;
    return false;
}

void ExpectUserText(const std::wstring& text) {
    EXPECT_TRUE(HasChinese(text)) << WStringToUtf8(text);
    EXPECT_EQ(text.find(L"::"), std::wstring::npos) << WStringToUtf8(text);
    EXPECT_EQ(text.find(L"错误模块"), std::wstring::npos) << WStringToUtf8(text);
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
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        CImgTaskResult r;
        r.state = 3;
        r.errorText = L"the library's own English text";
        r.failure = {c.kind, c.err};
        const std::wstring text = CConvertTask::FailureTextOf(r);
        ExpectUserText(text);
        EXPECT_EQ(text, c.expected);
    }
    for (int err : kErrnos) {
        CImgTaskResult r;
        r.failure = {ImgFailure::WriteFailed, err};
        ExpectUserText(CConvertTask::FailureTextOf(r));
    }
}

TEST(ModuleMessages, EveryEngineCodeGivesTheVideoPageAChineseText) {
    for (int i = 0; i < pressa::engine::FFmpegErrorTableSize; ++i) {
        const int32_t code = FFmpegErrorTable[i].code;
        SCOPED_TRACE(FFmpegErrorTable[i].name);
        ExpectUserText(CVVideoCompressMission::UserTextOf(code, Utf8ToWString(pressa::engine::EngineErrorText(code))));
    }
    for (int err : kErrnos) {
        const int32_t code = AVERROR(err);
        SCOPED_TRACE(err);
        ExpectUserText(CVVideoCompressMission::UserTextOf(code, Utf8ToWString(pressa::engine::EngineErrorText(code))));
    }
    // Codes the engine's table does not know get FFmpeg's English: never shown.
    for (int32_t code : {AVERROR(ENOLCK), AVERROR(EXDEV), AVERROR_HTTP_NOT_FOUND, -123456, 1}) {
        SCOPED_TRACE(code);
        ExpectUserText(CVVideoCompressMission::UserTextOf(code, Utf8ToWString(pressa::engine::EngineErrorText(code))));
    }
    EXPECT_EQ(CVVideoCompressMission::UserTextOf(AVERROR(ENOSPC), L"No space left on device"),
              L"硬件(磁盘)存储空间不足");
    EXPECT_EQ(CVVideoCompressMission::UserTextOf(pressa::engine::kEngineErrorFrameTooLarge, L""),
              L"视频画面尺寸过大，无法压缩");
}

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
