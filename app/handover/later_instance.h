#pragma once
// The start-up decision: the first instance runs the main window; a later one hands its
// command line to the running instance and ends.
#include <string>
#include <vector>

#include "app/handover/later_instance_ops.h"

class CSingleExe;

namespace pressa::app {

// The tip of a later instance that an elevated running instance cannot take commands from.
inline constexpr wchar_t kElevationTipText[] =
    L"通过管理员权限打开程序，右键菜单操作及拖拽文件功能将会失效，请重新打开再试";
inline constexpr wchar_t kElevationTipOk[] = L"确定";
// How long a later instance waits for the running one.
inline constexpr uint32_t kRunningInstanceWaitMs = 3000;
// The failures a later instance says.
inline constexpr wchar_t kLockFailedText[] = L"无法在数据目录中创建运行标记，程序无法启动，请检查该目录的权限！";
inline constexpr wchar_t kNoAnswerText[] = L"程序已在运行，但没有响应，文件未能打开，请稍后再试！";
inline constexpr wchar_t kNotHandedOverText[] = L"文件未能交给正在运行的程序，请稍后再试！";

enum class HandOver {
    None,              // this is the first instance
    BroughtToFront,    // no argument: the running window was brought to the front
    Socket,            // sent as a frame
    CopyData,          // sent as a copy-data record
    ElevationRefused,  // the running instance is elevated and this one is not: tip shown
    NoneRunning,       // another instance holds the lock but none answered in time
    NotHandedOver,     // the running instance was found but did not take the command
    LockFailed,        // the single-instance lock could not be made at all
};

// What a later instance tells the user when its hand-over failed; null when it did not fail.
const wchar_t* HandOverFailureText(HandOver handOver);
// The exit code of a later instance: 0 when its hand-over worked, 1 when it failed.
int HandOverExitCode(HandOver handOver);

// A later instance's hand-over. No argument: the running window comes to the front. Two or
// more: the socket road first. Otherwise, or when the socket road fails: the copy-data road,
// unless the running instance is elevated and this one is not, in which case the tip is
// shown, the command's selection list (second argument) is deleted and the running window is
// brought to the front. A command that reaches no one has its list deleted too: it will never
// run, and the failure is said (HandOverFailureText).
HandOver HandOverToRunningInstance(const std::vector<std::wstring>& args, ILaterInstanceOps& ops);

struct StartupDecision {
    bool firstInstance = false;
    HandOver handOver = HandOver::None;
};

// Checks the guard without raising another instance's window; a later instance then hands
// its arguments over. A lock that cannot be made is not taken for another instance: nothing
// is handed over and the command's list is deleted.
StartupDecision DecideInstanceStartup(CSingleExe& guard, const std::vector<std::wstring>& args, ILaterInstanceOps& ops);

}  // namespace pressa::app
