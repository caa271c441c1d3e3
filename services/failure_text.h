#pragma once
// The one place where a failure's cause becomes the text the user reads.
//
//     if (int err = out.Commit(OutputNaming::Underscore0))
//         result.errorText = FailureTextOfErrno(err, FileSide::Output);  // e.g. disk full
//     ...
//     result.errorText = FailureText(FailureCause::PictureTooLarge);
//
// Every text is Chinese and names the cause. What a library said goes to the trace
// (TraceFailure), never into these texts.
#include <span>
#include <string>
#include <string_view>

namespace pressa::services {

enum class FailureCause {
    Failed,               // no better cause is known: "文件压缩失败"
    DiskFull,             // ENOSPC, EDQUOT
    FileTooLarge,         // EFBIG: the file system takes no file that large
    FolderNotWritable,    // EACCES, EPERM, EROFS on the output side
    OutputFolderMissing,  // the output folder is gone (ENOENT on the output side)
    OutputPathError,      // the output path cannot be used (ENOTDIR, EEXIST, EISDIR, ...)
    NameTooLong,          // ENAMETOOLONG
    SourceMissing,        // the source file is gone (ENOENT, ENOTDIR on the source side)
    SourceUnreadable,     // EACCES, EPERM, EISDIR on the source side
    OutOfMemory,          // ENOMEM
    PictureTooLarge,      // a picture beyond the pixels the image side takes
    FrameTooLarge,        // video frames beyond the pixels the engine decodes
    Damaged,              // the file is damaged or cut short
    UnsupportedFormat,    // not a format this module reads
    ParseFailed,          // the file's information cannot be read
};

// Which file an errno came from: the same errno means different things for each.
enum class FileSide { Source, Output };

// Every cause, for tables that must cover them all.
std::span<const FailureCause> AllFailureCauses();

// The cause an errno stands for on that side; Failed for errnos without a cause of their own.
FailureCause CauseOfErrno(int err, FileSide side);
// The user's text of a cause.
const wchar_t* FailureText(FailureCause cause);
std::wstring FailureTextOfErrno(int err, FileSide side);

// Writes the internal detail of a failure to the trace: "<where>: <detail>".
void TraceFailure(std::wstring_view where, std::string_view detail);

}  // namespace pressa::services
