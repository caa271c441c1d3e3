/*
 * Maps the later instance's hand-over steps onto one InstanceClient: it finds the running
 * instance, forwards a command line as a frame or a copy-data request, and asks that instance to
 * come to the front. FindRunning must succeed before SendCopyData or BringRunningToFront, since
 * each of these spends the single connection that Find keeps.
 */
#include "app/handover/channel_later_instance_ops.h"

#include <unistd.h>

#include "app/handover/copy_data_args.h"
#include "services/app_messages.h"
#include "services/elevation.h"

namespace pressa::app {

ChannelLaterInstanceOps::ChannelLaterInstanceOps(ChannelPlace place, std::function<void()> showElevationTip)
    : client_(std::move(place)), showElevationTip_(std::move(showElevationTip)) {}

bool ChannelLaterInstanceOps::ForwardBySocket(const std::vector<std::wstring>& args) {
    return client_.ForwardArguments(args);
}

RunningInstance ChannelLaterInstanceOps::FindRunning(uint32_t waitMs) {
    if (!client_.Find(waitMs)) return RunningInstance::None;
    const uid_t peer = client_.Peer()->uid;
    // When this process is root, a root peer matches here as the same user. A root peer counts as
    // elevated only for a non-root process, and any other user counts as none.
    if (peer == geteuid()) return RunningInstance::SameUser;
    if (peer == 0) return RunningInstance::Elevated;
    return RunningInstance::None;
}

bool ChannelLaterInstanceOps::SelfElevated() const { return IsProcessElevated(getpid()); }

bool ChannelLaterInstanceOps::SendCopyData(const std::vector<std::wstring>& args) {
    return client_.SendCopyData(CDS_FORWARD_ARGUMENTS, BuildCopyDataArguments(args), kReplyLimit) != 0;
}

void ChannelLaterInstanceOps::BringRunningToFront() { client_.RequestActivate(kReplyLimit); }

void ChannelLaterInstanceOps::ShowElevationTip() {
    if (showElevationTip_) showElevationTip_();
}

}  // namespace pressa::app
