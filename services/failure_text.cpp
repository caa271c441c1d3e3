/*
 * Turns failures into the user's text: CauseOfErrno picks a cause from an errno and the side it
 * came from, FailureText gives a cause its text, and FailureTextOfErrno chains the two.
 * TraceFailure sends internal detail to the trace under a fixed type, kept apart from the user
 * text.
 */
#include "services/failure_text.h"

#include <cerrno>

#include "services/debug_str.h"
#include "services/text.h"

namespace pressa::services {

namespace {

// Listed in declaration order; a cause added to the enum must be added here too, or
// AllFailureCauses leaves it out.
constexpr FailureCause kAllCauses[] = {
    FailureCause::Failed,
    FailureCause::DiskFull,
    FailureCause::FileTooLarge,
    FailureCause::FolderNotWritable,
    FailureCause::OutputFolderMissing,
    FailureCause::OutputPathError,
    FailureCause::NameTooLong,
    FailureCause::SourceMissing,
    FailureCause::SourceUnreadable,
    FailureCause::OutOfMemory,
    FailureCause::PictureTooLarge,
    FailureCause::FrameTooLarge,
    FailureCause::Damaged,
    FailureCause::UnsupportedFormat,
    FailureCause::ParseFailed,
};

// Trace type of failure details.
constexpr int kTraceFailure = 2;

}  // namespace

std::span<const FailureCause> AllFailureCauses() { return kAllCauses; }

FailureCause CauseOfErrno(int err, FileSide side) {
    const bool output = side == FileSide::Output;
    switch (err) {
        case ENOSPC:
        case EDQUOT:
            return FailureCause::DiskFull;
        case EFBIG:
            return FailureCause::FileTooLarge;
        case ENAMETOOLONG:
            return FailureCause::NameTooLong;
        case ENOMEM:
            return FailureCause::OutOfMemory;
        case ENOENT:
            // On the output side a missing path means the output folder is gone; on the source
            // side the file itself is.
            return output ? FailureCause::OutputFolderMissing : FailureCause::SourceMissing;
        case ENOTDIR:
            // A file stands where a folder of the path should be.
            return output ? FailureCause::OutputPathError : FailureCause::SourceMissing;
        case EACCES:
        case EPERM:
            return output ? FailureCause::FolderNotWritable : FailureCause::SourceUnreadable;
        case EROFS:
        // A read-only file system or a busy executable blocks writing; for a source file neither
        // has a cause of its own, so it falls to Failed.
        case ETXTBSY:
            return output ? FailureCause::FolderNotWritable : FailureCause::Failed;
        case EISDIR:
            return output ? FailureCause::OutputPathError : FailureCause::SourceUnreadable;
        // E.g. EEXIST on the output side gives OutputPathError, while on the source side it gives
        // Failed.
        case EEXIST:
        case ELOOP:
        case EXDEV:
            return output ? FailureCause::OutputPathError : FailureCause::Failed;
        default:
            return FailureCause::Failed;
    }
}

const wchar_t* FailureText(FailureCause cause) {
    switch (cause) {
        case FailureCause::Failed:
            return L"文件压缩失败";
        case FailureCause::DiskFull:
            return L"硬件(磁盘)存储空间不足";
        case FailureCause::FileTooLarge:
            return L"文件过大";
        case FailureCause::FolderNotWritable:
            return L"当前路径下无法创建文件，请更换输出目录";
        case FailureCause::OutputFolderMissing:
            return L"该输出目录不存在！";
        case FailureCause::OutputPathError:
            return L"输出路径错误";
        case FailureCause::NameTooLong:
            return L"文件名过长";
        case FailureCause::SourceMissing:
            return L"文件不存在；文件可能被删除/重命名或被移动到其他路径";
        case FailureCause::SourceUnreadable:
            return L"读取该文件失败，请检查文件权限";
        case FailureCause::OutOfMemory:
            return L"内存不足";
        case FailureCause::PictureTooLarge:
            return L"图片尺寸过大，无法压缩";
        case FailureCause::FrameTooLarge:
            return L"视频画面尺寸过大，无法压缩";
        case FailureCause::Damaged:
            return L"文件已损坏，无法完整读取";
        case FailureCause::UnsupportedFormat:
            return L"不支持该文件格式";
        case FailureCause::ParseFailed:
            return L"解析失败";
    }
    // Reached only for a value outside the enumerators, such as one made by a cast, which gets the
    // generic text.
    return L"文件压缩失败";
}

// E.g. ENOENT gives the missing-folder text on the Output side and the missing-file text on the
// Source side.
std::wstring FailureTextOfErrno(int err, FileSide side) { return FailureText(CauseOfErrno(err, side)); }

// The detail is read as UTF-8 and joined after the place with ": ".
void TraceFailure(std::wstring_view where, std::string_view detail) {
    CDebugStr::Trace(kTraceFailure, std::wstring(where) + L": " + Utf8ToWString(std::string(detail)));
}

}  // namespace pressa::services
