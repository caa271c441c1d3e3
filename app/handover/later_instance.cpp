/*
 * Decides what a start does when another instance may already run, and carries a later instance's
 * command to it through the ops interface. DecideInstanceStartup checks the guard; if this process
 * is not first, HandOverToRunningInstance tries the socket, then copy-data, deleting the command's
 * selection list whenever the command reaches no one. HandOverFailureText and HandOverExitCode
 * turn the outcome into the message and exit status.
 */
#include "app/handover/later_instance.h"

#include "app/handover/selection_list_file.h"
#include "services/single_instance.h"

namespace pressa::app {

namespace {

// The command will never run: its list goes now.
HandOver Dropped(const std::vector<std::wstring>& args, HandOver why) {
    // The list is the second argument; a command with fewer has none to delete.
    if (args.size() >= 2) DeleteSelectionList(args[1]);
    return why;
}

}  // namespace

const wchar_t* HandOverFailureText(HandOver handOver) {
    switch (handOver) {
        case HandOver::NoneRunning:
            return kNoAnswerText;
        case HandOver::NotHandedOver:
            return kNotHandedOverText;
        case HandOver::LockFailed:
            return kLockFailedText;
        default:
            return nullptr;
    }
}

// Only NoneRunning, NotHandedOver and LockFailed have a text, so only they exit 1;
// ElevationRefused exits 0.
int HandOverExitCode(HandOver handOver) { return HandOverFailureText(handOver) ? 1 : 0; }

HandOver HandOverToRunningInstance(const std::vector<std::wstring>& args, ILaterInstanceOps& ops) {
    if (args.empty()) {
        if (ops.FindRunning(kRunningInstanceWaitMs) == RunningInstance::None) return HandOver::NoneRunning;
        ops.BringRunningToFront();
        return HandOver::BroughtToFront;
    }
    // A single argument skips the socket and goes straight to copy-data.
    if (args.size() >= 2 && ops.ForwardBySocket(args)) return HandOver::Socket;

    const RunningInstance running = ops.FindRunning(kRunningInstanceWaitMs);
    if (running == RunningInstance::None) return Dropped(args, HandOver::NoneRunning);
    if (running == RunningInstance::Elevated && !ops.SelfElevated()) {
        ops.ShowElevationTip();
        ops.BringRunningToFront();
        return Dropped(args, HandOver::ElevationRefused);
    }
    if (!ops.SendCopyData(args)) return Dropped(args, HandOver::NotHandedOver);
    return HandOver::CopyData;
}

StartupDecision DecideInstanceStartup(CSingleExe& guard, const std::vector<std::wstring>& args,
                                      ILaterInstanceOps& ops) {
    // Set before Check so that finding another instance does not raise its window here.
    guard.activateExisting = false;
    if (guard.Check()) return {true, HandOver::None};
    if (guard.lockFailed) return {false, Dropped(args, HandOver::LockFailed)};
    return {false, HandOverToRunningInstance(args, ops)};
}

}  // namespace pressa::app
