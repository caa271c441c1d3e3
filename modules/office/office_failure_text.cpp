/*
 * Turns the archive layer's fault kind and errno into a failure text for the user. It also decides
 * whether the errno is blamed on the source file or the output side.
 */
#include "modules/office/office_failure_text.h"

#include <cerrno>

#include "services/failure_text.h"

using pressa::services::FailureCause;
using pressa::services::FailureText;
using pressa::services::FailureTextOfErrno;
using pressa::services::FileSide;

namespace pressa::office {

namespace {

// Errnos whose cause is the same wherever the file was being written.
bool SaysItsOwnCause(int posixCode) {
    switch (posixCode) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
        case ENOMEM:
        case ENAMETOOLONG:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::wstring ArchiveFailureText(bit7z::BitFault fault, int posixCode) {
    // The refused-entry faults (outside paths, links, duplicate names, oversize content) have
    // fixed texts that name the refusal.
    switch (fault) {
        case bit7z::BitFault::Damaged:
            return FailureText(FailureCause::Damaged);
        case bit7z::BitFault::Unsupported:
            return FailureText(FailureCause::UnsupportedFormat);
        case bit7z::BitFault::UnsafePath:
            return L"文档中含有指向文档以外位置的条目，已拒绝处理";
        case bit7z::BitFault::Link:
            return L"文档中含有符号链接条目，已拒绝处理";
        case bit7z::BitFault::Conflict:
            return L"文档中含有重名的条目，文件已损坏";
        case bit7z::BitFault::TooLarge:
            return L"文档解压后过大，已拒绝处理";
        case bit7z::BitFault::Read:
            // EBADMSG or EIO on reading is worded as a damaged file. Any other read errno is
            // worded as a problem with the source file.
            if (posixCode == EBADMSG || posixCode == EIO) return FailureText(FailureCause::Damaged);
            return FailureTextOfErrno(posixCode, FileSide::Source);
        case bit7z::BitFault::Write:
            // Unpacking writes into the data folder's temporary folder, not the output folder.
            if (SaysItsOwnCause(posixCode)) return FailureTextOfErrno(posixCode, FileSide::Output);
            // Other write errnos fall back to a generic temporary-file text rather than naming the
            // output folder.
            return L"临时文件写入失败";
        // Cancellation, and any fault not listed here, ends with the generic failure text.
        case bit7z::BitFault::Cancelled:
            break;
    }
    return FailureText(FailureCause::Failed);
}

std::wstring PackingFailureText(int posixCode) { return FailureTextOfErrno(posixCode, FileSide::Output); }

}  // namespace pressa::office
