#pragma once
// The start-up decision: the first instance runs the main window; a later one hands its
// command line to the running instance and ends.
#include <string>
#include <vector>

#include "app/later_instance_ops.h"

class CSingleExe;

namespace pressa::app {

// The tip of a later instance that an elevated running instance cannot take commands from.
inline constexpr wchar_t kElevationTipText[] =
    L"通过管理员权限打开程序，右键菜单操作及拖拽文件功能将会失效，请重新打开再试";
inline constexpr wchar_t kElevationTipOk[] = L"确定";
// How long a later instance waits for the running one.
inline constexpr uint32_t kRunningInstanceWaitMs = 3000;

enum class HandOver {
    None,              // this is the first instance
    BroughtToFront,    // no argument: the running window was brought to the front
    Socket,            // sent as a frame
    CopyData,          // sent as a copy-data record
    ElevationRefused,  // the running instance is elevated and this one is not: tip shown
    NoneRunning,       // no running instance answered in time: nothing handed over
};

// A later instance's hand-over. No argument: the running window comes to the front. Two or
// more: the socket road first. Otherwise, or when the socket road fails: the copy-data road,
// unless the running instance is elevated and this one is not, in which case the tip is
// shown, the command's selection list (second argument) is deleted and the running window is
// brought to the front.
HandOver HandOverToRunningInstance(const std::vector<std::wstring>& args, ILaterInstanceOps& ops);

struct StartupDecision {
    bool firstInstance = false;
    HandOver handOver = HandOver::None;
};

// Checks the guard without raising another instance's window; a later instance then hands
// its arguments over.
StartupDecision DecideInstanceStartup(CSingleExe& guard, const std::vector<std::wstring>& args, ILaterInstanceOps& ops);

}  // namespace pressa::app
