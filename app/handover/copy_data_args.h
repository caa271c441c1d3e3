#pragma once
// The copy-data record of a later instance's command line (CDS_FORWARD_ARGUMENTS): the
// arguments as consecutive zero-terminated UTF-16LE strings, nothing after the last.
#include <string>
#include <vector>

#include "platform/kit/message.h"

namespace pressa::app {

class PendingCommand;

// The record's bytes (each argument's code units and one zero unit).
std::string BuildCopyDataArguments(const std::vector<std::wstring>& args);

// The strings of a record, read never beyond cbData: an empty string or the end of the data
// ends the list; a last string without its zero is taken as far as the data goes.
std::vector<std::wstring> ReadCopyDataArguments(const COPYDATASTRUCT& data);

// The main window's part of WM_COPYDATA: false (not taken) unless dwData is
// CDS_FORWARD_ARGUMENTS; otherwise the strings join the pending commands (two or more make a
// command, fewer add nothing) and the caller runs the queue at once.
bool TakeForwardedArguments(const COPYDATASTRUCT& data, PendingCommand& pending);

}  // namespace pressa::app
