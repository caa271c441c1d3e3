/*
 * Converts a command line to and from the byte record of a CDS_FORWARD_ARGUMENTS copy-data
 * message, and passes a received record on to the pending commands.
 */
#include "app/handover/copy_data_args.h"

#include "app/handover/pending_command.h"
#include "services/app_messages.h"
#include "services/text.h"

using pressa::services::Utf16ToWString;
using pressa::services::WStringToUtf16le;

namespace pressa::app {

std::string BuildCopyDataArguments(const std::vector<std::wstring>& args) {
    std::string bytes;
    for (const std::wstring& arg : args) {
        bytes += WStringToUtf16le(arg);
        // Two zero bytes make one UTF-16 zero unit, the terminator the reader splits on. For
        // example, {"a","bc"} gives 61 00 00 00 62 00 63 00 00 00.
        bytes.append(2, '\0');
    }
    return bytes;
}

std::vector<std::wstring> ReadCopyDataArguments(const COPYDATASTRUCT& data) {
    std::vector<std::wstring> strings;
    if (!data.lpData) return strings;
    const auto* bytes = static_cast<const unsigned char*>(data.lpData);
    // Whole code units only, so the last byte of an odd cbData is never read.
    const size_t units = data.cbData / 2;
    std::u16string current;
    for (size_t i = 0; i < units; ++i) {
        const auto unit = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        if (unit != 0) {
            current += unit;
            continue;
        }
        // A zero unit with nothing before it (an empty argument, or a second zero) ends the list,
        // and no later strings are read.
        if (current.empty()) return strings;
        strings.push_back(Utf16ToWString(current));
        current.clear();
    }
    if (!current.empty()) strings.push_back(Utf16ToWString(current));
    return strings;
}

bool TakeForwardedArguments(const COPYDATASTRUCT& data, PendingCommand& pending) {
    if (data.dwData != CDS_FORWARD_ARGUMENTS) return false;
    pending.StoreCopyData(ReadCopyDataArguments(data));
    return true;
}

}  // namespace pressa::app
