#pragma once
// A later instance's hand-over over the single-instance channel.
#include <functional>

#include "app/handover/instance_client.h"
#include "app/handover/later_instance_ops.h"

namespace pressa::app {

class ChannelLaterInstanceOps : public ILaterInstanceOps {
public:
    // How long a request waits for the running instance's answer.
    static constexpr std::chrono::milliseconds kReplyLimit{5000};

    // `showElevationTip` shows the modal tip (the message box with kElevationTipText).
    ChannelLaterInstanceOps(ChannelPlace place, std::function<void()> showElevationTip);

    bool ForwardBySocket(const std::vector<std::wstring>& args) override;
    // A channel of this user, or one of root while this process is not root; any other is
    // not taken for a running instance of ours.
    RunningInstance FindRunning(uint32_t waitMs) override;
    bool SelfElevated() const override;
    bool SendCopyData(const std::vector<std::wstring>& args) override;
    void BringRunningToFront() override;
    void ShowElevationTip() override;

private:
    InstanceClient client_;
    std::function<void()> showElevationTip_;
};

}  // namespace pressa::app
