#pragma once
// What a later instance does to reach the running one; the channel implements it
// (channel_later_instance_ops.h), tests stand in for it.
#include <cstdint>
#include <string>
#include <vector>

namespace pressa::app {

enum class RunningInstance {
    None,      // not found in time, or a process of another user that is not root
    SameUser,  // ours to hand over to
    Elevated,  // runs as root while this process does not
};

class ILaterInstanceOps {
public:
    virtual ~ILaterInstanceOps() = default;

    // The socket road: true when the command line was sent.
    virtual bool ForwardBySocket(const std::vector<std::wstring>& args) = 0;
    // Waits up to `waitMs` for the running instance.
    virtual RunningInstance FindRunning(uint32_t waitMs) = 0;
    virtual bool SelfElevated() const = 0;
    // The copy-data road to the instance found (CDS_FORWARD_ARGUMENTS): true when the
    // running instance took the record.
    virtual bool SendCopyData(const std::vector<std::wstring>& args) = 0;
    // Brings the instance found to the front.
    virtual void BringRunningToFront() = 0;
    // The modal tip that an elevated instance cannot take the command.
    virtual void ShowElevationTip() = 0;
};

}  // namespace pressa::app
