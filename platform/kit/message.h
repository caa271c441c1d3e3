#pragma once
// Window handles and messages for the interface thread.
//
// The program talks between threads the way a Win32 program does: windows have handles,
// workers post or send numbered messages to them, and the interface thread dispatches them
// from its message loop. Here the loop is a GLib main loop on the default main context, so
// the GTK host's events and these messages are served by the same loop.
//
// Rules every caller can rely on:
//  - PostMessage is thread-safe; messages posted by one thread arrive in the order posted.
//  - SendMessage on the window's own thread calls the window procedure directly. From another
//    thread it blocks until the interface thread has handled the message, and it is served
//    inside nested (modal) loops as well. It answers 0 at once, or releases a waiting sender
//    with 0, when the window is gone or the loop is shutting down.
//  - A message posted to a window that is gone, or that is destroyed before the message is
//    dispatched, is dropped: PostMessage answers false in the first case, and the release
//    function of PostMessageOwned runs in both, so a payload never leaks.
//  - Handles are never reused: a stale handle stays invalid for the life of the process.
#include <chrono>
#include <cstdint>
#include <functional>

struct HWND__;
using HWND = HWND__*;
using UINT = unsigned int;
using DWORD = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using ULONG_PTR = std::uintptr_t;
using PVOID = void*;

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_COPYDATA = 0x004A;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_USER = 0x0400;

// In-process WM_COPYDATA: the data stays valid for as long as the SendMessage call lasts.
struct COPYDATASTRUCT {
    ULONG_PTR dwData = 0;
    DWORD cbData = 0;
    PVOID lpData = nullptr;
};
using PCOPYDATASTRUCT = COPYDATASTRUCT*;

using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

// Answers false when the window is gone or the loop is shutting down; the sender then still
// owns whatever wParam/lParam point to. WM_COPYDATA cannot be posted (its data would not
// outlive the call).
bool PostMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
bool IsWindow(HWND hWnd);
// Starts or restarts timer `id` of the window; WM_TIMER (wParam = id) arrives every
// `elapseMs` milliseconds on the interface thread, or `proc` is called instead when given.
// Answers the id, or 0 when the window is gone.
UINT_PTR SetTimer(HWND hWnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc = nullptr);
bool KillTimer(HWND hWnd, UINT_PTR id);
// Sends WM_DESTROY, stops the window's timers, drops its posted messages and releases senders
// waiting on it. Only the window's own thread may destroy it.
bool DestroyWindow(HWND hWnd);
// Ends every running loop of the interface thread; the outermost Run answers exitCode.
void PostQuitMessage(int exitCode);

namespace pressa::kit {

using WindowProc = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;
using ReleaseProc = std::function<void(UINT msg, WPARAM wParam, LPARAM lParam)>;

// A window that only receives messages. It belongs to the calling thread, which is the
// interface thread that runs the loop.
HWND CreateMessageWindow(WindowProc proc);

// Replaces the procedure of a live window (hosts install theirs after creation).
bool SetWindowProc(HWND hWnd, WindowProc proc);

// PostMessage for a message that carries an owned payload: when the message is not delivered
// (window gone now or destroyed before dispatch, loop shut down) `release` is called exactly
// once with the message, on the thread that notices. Answers whether it was queued.
bool PostMessageOwned(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, ReleaseProc release);

// SendMessage for a message that carries an owned payload: when the window procedure never
// gets the message (window gone now or destroyed while the sender waits, loop shut down)
// `release` is called exactly once with the message, on the sending thread, before this
// answers 0.
LRESULT SendMessageOwned(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, ReleaseProc release);

// Number of cross-thread SendMessage calls queued and not yet taken by the interface thread.
int PendingSentMessages();

// The interface thread's message loop. One object per loop level: running a loop while
// another runs is a nested (modal) loop. Loops run on the default GLib main context.
class MessageLoop {
public:
    // An application loop that runs outermost shuts the message core down when it ends; a
    // modal loop (a dialog's) never does, even when it happens to run outermost.
    enum class Kind { Application, Modal };
    explicit MessageLoop(Kind kind = Kind::Application);
    ~MessageLoop();
    MessageLoop(const MessageLoop&) = delete;
    MessageLoop& operator=(const MessageLoop&) = delete;

    // Runs until Quit (or PostQuitMessage) and answers the exit code. The outermost loop
    // clears a previous shutdown when it starts and shuts the message core down when it ends.
    int Run();
    // Ends this loop. Ending the outermost loop starts the shutdown at once, so workers
    // blocked in SendMessage are released while the interface thread finishes its work.
    void Quit(int exitCode = 0);
    bool IsRunning() const;

    // Loops currently running on the interface thread (0 outside any Run).
    static int Depth();
    // The innermost running loop, or null.
    static MessageLoop* Current();

    // Test and tool helpers: iterate the main context until `done` answers true (answers true)
    // or until the guard elapses (answers false; the guard only stops a test from hanging).
    static bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds guard = std::chrono::seconds(30));
    // Dispatches everything that is ready now, without waiting.
    static void RunUntilIdle();

    // Releases every waiting cross-thread sender with 0, drops queued posted messages and
    // refuses new cross-thread traffic until the next outermost Run (or Resume).
    static void Shutdown();
    static void Resume();
    static bool IsShuttingDown();

private:
    struct Impl;
    Impl* impl_;
};

}  // namespace pressa::kit
