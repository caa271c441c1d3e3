#pragma once
// The running instance's end of the single-instance channel: a listening thread that takes
// later instances' command lines into the pending command, and hands their copy-data and
// bring-to-front requests to the main window on the interface thread.
//
// Start and Stop run on the interface thread (the main window's initialisation and its
// destruction). Connections are served side by side, each with its own reader; peers of
// another user are dropped unread.
//
// The main window's part: WM_STARTUP_DONE marks the pending command started and posts
// WM_RUN_PENDING_COMMAND to itself; WM_RUN_PENDING_COMMAND runs RunPendingShellCommand;
// WM_COPYDATA answers 0 unless TakeForwardedArguments takes it, and otherwise runs the
// command at once and answers 1.
#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "app/handover/instance_channel.h"
#include "app/handover/instance_frame.h"
#include "app/handover/owned_fd.h"
#include "platform/kit/message.h"
#include "services/single_instance.h"

namespace pressa::app {

class PendingCommand;

class InstanceServer {
public:
    struct Options {
        ChannelPlace place;
        uid_t allowedUid = geteuid();  // the only user whose connections are served
        size_t maxFrameUnits = InstanceFrameParser::kDefaultMaxFrameUnits;
    };

    // `window` is the main window: WM_RUN_PENDING_COMMAND is posted to it (once start-up is
    // over) for each command line stored, and WM_COPYDATA is sent to it for each copy-data
    // request.
    InstanceServer(PendingCommand& pending, HWND window, Options options);
    ~InstanceServer();
    InstanceServer(const InstanceServer&) = delete;
    InstanceServer& operator=(const InstanceServer&) = delete;

    // Listens, publishes the socket's number and starts the thread. False, with nothing left
    // behind, when the folder is not private to this user or a step fails; later instances
    // then find no running instance to hand over to.
    bool Start();
    // Ends the thread (also while it waits on an idle connection), closes every connection,
    // removes the socket and the shared block. Requests not yet handled are dropped.
    void Stop();

    bool IsRunning() const { return thread_.joinable(); }
    // The abstract name the socket is bound to; empty while not running.
    const std::string& SocketName() const { return socketName_; }

private:
    struct Connection;

    void Run();
    // Reads what a connection has; false when it is done with.
    bool Serve(Connection& connection);
    bool IsAllowedPeer(int fd) const;
    void StoreCommand(std::vector<std::wstring> args);
    void Cleanup();

    PendingCommand& pending_;
    HWND window_;
    Options options_;
    OwnedFd listen_;
    OwnedFd wake_;
    std::string socketName_;
    CNamedSharedMemory block_;
    HWND receiver_ = nullptr;  // takes requests on the interface thread
    std::thread thread_;
};

}  // namespace pressa::app
