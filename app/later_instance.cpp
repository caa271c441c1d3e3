/*
 * Chooses between running the main window and handing the command line to the running instance,
 * leaving all platform work to ILaterInstanceOps so the decision itself touches no window or
 * socket.
 */
#include "app/later_instance.h"

#include "app/selection_list_file.h"
#include "services/single_instance.h"

namespace pressa::app {

HandOver HandOverToRunningInstance(const std::vector<std::wstring>& args, ILaterInstanceOps& ops) {
    if (args.empty()) {
        if (ops.FindRunning(kRunningInstanceWaitMs) == RunningInstance::None) return HandOver::NoneRunning;
        ops.BringRunningToFront();
        return HandOver::BroughtToFront;
    }
    // Only commands with a list name try the socket; a single argument goes straight to copy-data.
    if (args.size() >= 2 && ops.ForwardBySocket(args)) return HandOver::Socket;

    const RunningInstance running = ops.FindRunning(kRunningInstanceWaitMs);
    if (running == RunningInstance::None) return HandOver::NoneRunning;
    // The tip appears only when the running instance is elevated and this one is not; when both
    // are elevated the command goes on.
    if (running == RunningInstance::Elevated && !ops.SelfElevated()) {
        ops.ShowElevationTip();
        // The command will never run: its list goes now.
        if (args.size() >= 2) DeleteSelectionList(args[1]);
        ops.BringRunningToFront();
        return HandOver::ElevationRefused;
    }
    ops.SendCopyData(args);
    return HandOver::CopyData;
}

StartupDecision DecideInstanceStartup(CSingleExe& guard, const std::vector<std::wstring>& args,
                                      ILaterInstanceOps& ops) {
    // Keeps the guard from raising the other window itself; the hand-over below decides that.
    guard.activateExisting = false;
    if (guard.Check()) return {true, HandOver::None};
    return {false, HandOverToRunningInstance(args, ops)};
}

}  // namespace pressa::app
