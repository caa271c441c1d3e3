/*
 * Emulates window messaging on the GLib default main context. A window is a handle mapped to a
 * procedure and the thread that created it. Posted messages are queued; a send from the owner
 * thread calls the procedure directly, while a send from another thread is queued and blocks until
 * the owner's loop serves it. Timers are GLib timeout sources keyed by window and id. One custom
 * source, attached on first use, drains sent and then posted messages whenever the atomic pending
 * count is positive. MessageLoop wraps GMainLoop: the outermost loop resumes the core when it
 * starts and shuts it down when it ends, and PostQuitMessage ends every running loop.
 */
#include "platform/kit/message.h"

#include <glib.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace pressa::kit {
namespace {

// The procedure sits behind a shared_ptr so callers can copy it under the mutex and call it after
// unlocking, even if SetProc replaces it meanwhile. Only the owner thread may destroy the window
// or have Send call it directly; destroying makes later cross-thread sends fail at once.
struct Window {
    std::shared_ptr<WindowProc> proc;
    std::thread::id owner;
    bool destroying = false;
};

// Release runs only when the message is never delivered: refused by Post, its window gone at
// dispatch, purged by Destroy, or dropped by Shutdown.
struct Posted {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    ReleaseProc release;
};

// Shared by the waiting sender and the serving thread; done is read and written under the mutex.
// If delivered stays false, the message was dropped and the sender runs its release instead of
// returning a result.
struct Sent {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result = 0;
    bool done = false;
    bool delivered = false;  // the window procedure was called with it
    std::condition_variable cv;
};

// Ordering by handle first keeps a window's timers contiguous, so Destroy can walk them from
// lower_bound({h, 0}).
struct TimerKey {
    HWND hwnd;
    UINT_PTR id;
    bool operator<(const TimerKey& o) const { return hwnd != o.hwnd ? hwnd < o.hwnd : id < o.id; }
};

struct Timer {
    GSource* source = nullptr;
    std::uint64_t serial = 0;
};

// Callback data owned by the GSource and deleted by its destroy notify. The serial lets a callback
// from a replaced source see that it is stale.
struct TimerFire {
    HWND hwnd;
    UINT_PTR id;
    std::uint64_t serial;
    TIMERPROC proc;
};

// Everything the message core shares between threads, guarded by one mutex. Window
// procedures always run with the mutex released.
class Core {
public:
    static Core& Get() {
        static Core* core = new Core();  // lives as long as the process; loops may outlive main's locals
        return *core;
    }

    // Handles count up from 0x10001 and are not reused; the calling thread becomes the owner.
    HWND Create(WindowProc proc) {
        EnsureSource();
        std::lock_guard lock(mu_);
        HWND h = reinterpret_cast<HWND>(++nextHandle_);
        windows_[h] = Window{std::make_shared<WindowProc>(std::move(proc)), std::this_thread::get_id(), false};
        return h;
    }

    // A call already running keeps the old procedure alive through its own shared_ptr.
    bool SetProc(HWND h, WindowProc proc) {
        std::lock_guard lock(mu_);
        auto it = windows_.find(h);
        if (it == windows_.end()) return false;
        it->second.proc = std::make_shared<WindowProc>(std::move(proc));
        return true;
    }

    bool Exists(HWND h) {
        std::lock_guard lock(mu_);
        return windows_.count(h) != 0;
    }

    // WM_COPYDATA is always refused, as are posts during shutdown and posts to unknown handles. On
    // refusal, release runs after the mutex is dropped and false is returned.
    bool Post(HWND h, UINT msg, WPARAM w, LPARAM l, ReleaseProc release) {
        {
            std::lock_guard lock(mu_);
            if (msg != WM_COPYDATA && !shutdown_ && windows_.count(h)) {
                posted_.push_back(Posted{h, msg, w, l, std::move(release)});
                pending_.fetch_add(1, std::memory_order_release);
                Wake();
                return true;
            }
        }
        if (release) release(msg, w, l);
        return false;
    }

    // Owner thread: direct call. Other thread: the message is queued and the caller waits. Unknown
    // or destroying window, shutdown, or a dropped message: release runs and 0 is returned. The
    // direct call happens even during shutdown and never runs release.
    LRESULT Send(HWND h, UINT msg, WPARAM w, LPARAM l, const ReleaseProc& release = nullptr) {
        std::shared_ptr<WindowProc> proc;
        std::shared_ptr<Sent> sent;
        {
            std::unique_lock lock(mu_);
            auto it = windows_.find(h);
            if (it != windows_.end() && it->second.owner == std::this_thread::get_id()) {
                proc = it->second.proc;
            } else if (it != windows_.end() && !shutdown_ && !it->second.destroying) {
                sent = std::make_shared<Sent>();
                sent->hwnd = h;
                sent->msg = msg;
                sent->wParam = w;
                sent->lParam = l;
                sentQueue_.push_back(sent);
                pending_.fetch_add(1, std::memory_order_release);
                Wake();
                // The wait releases mu_ so the owner can serve the message. It ends only when the
                // owner dispatches it or Destroy or Shutdown finishes it.
                sent->cv.wait(lock, [&] { return sent->done; });
                if (sent->delivered) return sent->result;
            }
        }
        if (proc) return (*proc)(h, msg, w, l);
        if (release) release(msg, w, l);
        return 0;
    }

    // Only the owner may destroy, and only once. WM_DESTROY runs unlocked and the window still
    // exists meanwhile, so messages posted from it are accepted and then purged below together
    // with the window's timers. Release procs run last, with no lock held.
    bool Destroy(HWND h) {
        std::shared_ptr<WindowProc> proc;
        {
            std::lock_guard lock(mu_);
            auto it = windows_.find(h);
            if (it == windows_.end() || it->second.destroying) return false;
            if (it->second.owner != std::this_thread::get_id()) return false;
            it->second.destroying = true;
            proc = it->second.proc;
            // A window being destroyed answers no other thread: its WM_DESTROY may wait for the
            // very threads that send to it.
            DropSentTo(h);
        }
        (*proc)(h, WM_DESTROY, 0, 0);

        std::vector<Posted> dropped;
        std::vector<GSource*> timers;
        {
            std::lock_guard lock(mu_);
            windows_.erase(h);
            for (auto it = posted_.begin(); it != posted_.end();) {
                if (it->hwnd == h) {
                    dropped.push_back(std::move(*it));
                    it = posted_.erase(it);
                    pending_.fetch_sub(1, std::memory_order_acq_rel);
                } else {
                    ++it;
                }
            }
            for (auto it = timers_.lower_bound(TimerKey{h, 0}); it != timers_.end() && it->first.hwnd == h;) {
                timers.push_back(it->second.source);
                it = timers_.erase(it);
            }
        }
        // Sources are destroyed outside the lock; destroying one runs the notify that deletes its
        // TimerFire.
        for (GSource* s : timers) {
            g_source_destroy(s);
            g_source_unref(s);
        }
        for (auto& p : dropped)
            if (p.release) p.release(p.msg, p.wParam, p.lParam);
        return true;
    }

    // Answers zero to the senders waiting on `h` (mu_ held).
    void DropSentTo(HWND h) {
        for (auto it = sentQueue_.begin(); it != sentQueue_.end();) {
            if ((*it)->hwnd == h) {
                Finish(**it, 0);
                it = sentQueue_.erase(it);
                pending_.fetch_sub(1, std::memory_order_acq_rel);
            } else {
                ++it;
            }
        }
    }

    // A zero interval becomes 1 ms. Restarting the same window and id replaces the old source and
    // gives it a new serial, so a callback from the old source is ignored. Returns the id, or 0
    // when the window does not exist.
    UINT_PTR StartTimer(HWND h, UINT_PTR id, UINT ms, TIMERPROC tproc) {
        EnsureSource();
        GSource* old = nullptr;
        GSource* src = g_timeout_source_new(ms == 0 ? 1 : ms);
        // Recursion lets the timer fire inside nested loops run from its own handler.
        g_source_set_can_recurse(src, TRUE);
        {
            std::lock_guard lock(mu_);
            if (!windows_.count(h)) {
                g_source_unref(src);
                return 0;
            }
            Timer& t = timers_[TimerKey{h, id}];
            old = t.source;
            t.source = src;
            t.serial = ++timerSerial_;
            auto* fire = new TimerFire{h, id, t.serial, tproc};
            g_source_set_callback(src, &Core::OnTimer, fire, [](gpointer p) { delete static_cast<TimerFire*>(p); });
            g_source_attach(src, nullptr);
        }
        if (old) {
            g_source_destroy(old);
            g_source_unref(old);
        }
        return id;
    }

    bool StopTimer(HWND h, UINT_PTR id) {
        GSource* src = nullptr;
        {
            std::lock_guard lock(mu_);
            auto it = timers_.find(TimerKey{h, id});
            if (it == timers_.end()) return false;
            src = it->second.source;
            timers_.erase(it);
        }
        g_source_destroy(src);
        g_source_unref(src);
        return true;
    }

    // Waiting senders are finished with delivered still false, so each runs its release and gets
    // 0. Queued posts are released outside the lock. Until Resume, Post refuses and cross-thread
    // Send returns at once.
    void Shutdown() {
        std::vector<Posted> dropped;
        {
            std::lock_guard lock(mu_);
            shutdown_ = true;
            for (auto& s : sentQueue_) Finish(*s, 0);
            // Both queues leave together, so pending_ drops by their combined size.
            pending_.fetch_sub(static_cast<int>(sentQueue_.size() + posted_.size()), std::memory_order_acq_rel);
            sentQueue_.clear();
            dropped.assign(std::make_move_iterator(posted_.begin()), std::make_move_iterator(posted_.end()));
            posted_.clear();
        }
        for (auto& p : dropped)
            if (p.release) p.release(p.msg, p.wParam, p.lParam);
    }

    void Resume() {
        std::lock_guard lock(mu_);
        shutdown_ = false;
    }

    bool ShuttingDown() {
        std::lock_guard lock(mu_);
        return shutdown_;
    }

    int PendingSent() {
        std::lock_guard lock(mu_);
        return static_cast<int>(sentQueue_.size());
    }

    // Sent messages first (a blocked worker waits on them), then at most the posted messages
    // that were queued when this dispatch began, so other sources are not starved. Each
    // message is taken under the lock and handled without it, so a handler may run a nested
    // loop that keeps dispatching from here.
    void Dispatch() {
        // Example: three posts are queued when dispatch begins, and a handler posts two more.
        // Three are handled and the method returns; the new two wait for the next context
        // iteration. Any sent message is served before each posted one.
        size_t budget;
        {
            std::lock_guard lock(mu_);
            budget = posted_.size();
        }
        for (;;) {
            if (ServeOneSent()) continue;
            if (budget == 0) return;
            --budget;
            Posted p;
            std::shared_ptr<WindowProc> proc;
            {
                std::lock_guard lock(mu_);
                // A nested loop run by an earlier handler may already have drained the queue.
                if (posted_.empty()) return;
                p = std::move(posted_.front());
                posted_.pop_front();
                pending_.fetch_sub(1, std::memory_order_acq_rel);
                auto it = windows_.find(p.hwnd);
                if (it != windows_.end()) proc = it->second.proc;
            }
            if (proc) (*proc)(p.hwnd, p.msg, p.wParam, p.lParam);
            else if (p.release) p.release(p.msg, p.wParam, p.lParam);
        }
    }

    // Lock-free, so the source's prepare and check stay cheap.
    bool HasWork() const { return pending_.load(std::memory_order_acquire) > 0; }

private:
    Core() = default;

    void Wake() { g_main_context_wakeup(nullptr); }

    // Callers hold mu_, since waiters test done under it.
    static void Finish(Sent& s, LRESULT r) {
        s.result = r;
        s.done = true;
        s.cv.notify_all();
    }

    // Serves the oldest cross-thread send. Delivered is set before the unlocked call, so the
    // sender returns the procedure's result; if the window vanished, the sender gets 0 and runs
    // its release.
    bool ServeOneSent() {
        std::shared_ptr<Sent> s;
        std::shared_ptr<WindowProc> proc;
        {
            std::lock_guard lock(mu_);
            if (sentQueue_.empty()) return false;
            s = sentQueue_.front();
            sentQueue_.pop_front();
            pending_.fetch_sub(1, std::memory_order_acq_rel);
            auto it = windows_.find(s->hwnd);
            if (it == windows_.end()) {
                Finish(*s, 0);
                return true;
            }
            proc = it->second.proc;
            s->delivered = true;
        }
        LRESULT r = (*proc)(s->hwnd, s->msg, s->wParam, s->lParam);
        // The lock is taken again so the waiter's predicate sees done.
        std::lock_guard lock(mu_);
        Finish(*s, r);
        return true;
    }

    // Runs on the thread iterating the default context. A stale serial or a missing window removes
    // the source. With a TIMERPROC, the last argument is monotonic milliseconds cut to DWORD;
    // otherwise the window procedure gets lParam 0.
    static gboolean OnTimer(gpointer data) {
        auto* f = static_cast<TimerFire*>(data);
        Core& core = Get();
        std::shared_ptr<WindowProc> proc;
        {
            std::lock_guard lock(core.mu_);
            auto t = core.timers_.find(TimerKey{f->hwnd, f->id});
            if (t == core.timers_.end() || t->second.serial != f->serial) return G_SOURCE_REMOVE;
            auto w = core.windows_.find(f->hwnd);
            if (w == core.windows_.end()) return G_SOURCE_REMOVE;
            proc = w->second.proc;
        }
        HWND h = f->hwnd;
        UINT_PTR id = f->id;
        if (f->proc) f->proc(h, WM_TIMER, id, static_cast<DWORD>(g_get_monotonic_time() / 1000));
        else (*proc)(h, WM_TIMER, id, 0);
        return G_SOURCE_CONTINUE;
    }

    // GLib requires the source struct to begin with GSource; nothing else is stored.
    struct QueueSource {
        GSource base;
    };

    // Attached once per process to the default context, which keeps it after the unref. Prepare
    // sets no timeout of its own and relies on Wake. Recursion lets a handler's nested loop keep
    // dispatching messages.
    void EnsureSource() {
        std::call_once(sourceOnce_, [] {
            static GSourceFuncs funcs = {[](GSource*, gint* timeout) -> gboolean {
                                             *timeout = -1;
                                             return Get().HasWork();
                                         },
                                         [](GSource*) -> gboolean { return Get().HasWork(); },
                                         [](GSource*, GSourceFunc, gpointer) -> gboolean {
                                             Get().Dispatch();
                                             return G_SOURCE_CONTINUE;
                                         },
                                         nullptr,
                                         nullptr,
                                         nullptr};
            GSource* src = g_source_new(&funcs, sizeof(QueueSource));
            g_source_set_can_recurse(src, TRUE);
            g_source_set_name(src, "pressa-messages");
            g_source_attach(src, nullptr);
            g_source_unref(src);
        });
    }

    std::mutex mu_;
    std::once_flag sourceOnce_;
    std::uintptr_t nextHandle_ = 0x10000;
    std::map<HWND, Window> windows_;
    std::deque<Posted> posted_;
    std::deque<std::shared_ptr<Sent>> sentQueue_;
    std::map<TimerKey, Timer> timers_;
    std::uint64_t timerSerial_ = 0;
    std::atomic<int> pending_{0};
    bool shutdown_ = false;
};

// The interface thread's running loops, innermost last.
std::vector<MessageLoop*>& LoopStack() {
    static std::vector<MessageLoop*> stack;
    return stack;
}

}  // namespace

// Outermost is kept so Quit knows whether ending this loop shuts the core down.
struct MessageLoop::Impl {
    GMainLoop* loop = nullptr;
    int exitCode = 0;
    bool outermost = false;
    bool quitEarly = false;  // Quit came before Run: the next Run ends at once
    bool modal = false;      // a dialog's loop: its end never shuts the core down
};

namespace {
// A PostQuitMessage with no loop running is kept for the next outermost Run, as a thread's
// queued quit message would be.
bool g_quitPending = false;
int g_quitCode = 0;
}  // namespace

MessageLoop::MessageLoop(Kind kind) : impl_(new Impl) {
    impl_->loop = g_main_loop_new(nullptr, FALSE);
    impl_->modal = kind == Kind::Modal;
}

MessageLoop::~MessageLoop() {
    g_main_loop_unref(impl_->loop);
    delete impl_;
}

// A quit recorded before Run returns its code without running. Only the outermost loop consumes a
// pending PostQuitMessage: it resumes the core, shuts it down again and returns the code unrun.
// Nested and modal loops never shut the core down.
int MessageLoop::Run() {
    auto& stack = LoopStack();
    // Outermost means no loop and no dispatch is under way on this thread: a loop started
    // from a handler (a modal dialog opened by a test driver, say) is nested.
    bool outermost = stack.empty() && g_main_depth() == 0 && !impl_->modal;
    if (impl_->quitEarly) {
        impl_->quitEarly = false;
        return impl_->exitCode;
    }
    impl_->exitCode = 0;
    if (outermost) {
        Core::Get().Resume();
        if (g_quitPending) {
            g_quitPending = false;
            Core::Get().Shutdown();
            return g_quitCode;
        }
    }
    impl_->outermost = outermost;
    stack.push_back(this);
    g_main_loop_run(impl_->loop);
    stack.pop_back();
    impl_->outermost = false;
    if (outermost) Core::Get().Shutdown();
    return impl_->exitCode;
}

// Stopping a loop that is not running is remembered for its next Run. The outermost loop shuts the
// core down before quitting, so queued messages are released rather than served.
void MessageLoop::Quit(int exitCode) {
    impl_->exitCode = exitCode;
    if (!g_main_loop_is_running(impl_->loop)) {
        impl_->quitEarly = true;
        return;
    }
    if (impl_->outermost) Core::Get().Shutdown();
    g_main_loop_quit(impl_->loop);
}

bool MessageLoop::IsRunning() const { return g_main_loop_is_running(impl_->loop); }

int MessageLoop::Depth() { return static_cast<int>(LoopStack().size()); }

MessageLoop* MessageLoop::Current() {
    auto& stack = LoopStack();
    return stack.empty() ? nullptr : stack.back();
}

// Iterates the context, blocking, until done() holds or the guard timer sets expired; returns the
// last done() result. Example: with a 500 ms guard and done() never true, the call returns false
// after about 500 ms. The source is destroyed before returning, so it never writes to the dead
// local.
bool MessageLoop::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds guard) {
    bool expired = false;
    GSource* limit = g_timeout_source_new(static_cast<guint>(guard.count()));
    g_source_set_callback(
        limit,
        [](gpointer p) -> gboolean {
            *static_cast<bool*>(p) = true;
            return G_SOURCE_REMOVE;
        },
        &expired, nullptr);
    g_source_attach(limit, nullptr);
    bool ok;
    while (!(ok = done()) && !expired) g_main_context_iteration(nullptr, TRUE);
    g_source_destroy(limit);
    g_source_unref(limit);
    return ok;
}

// Dispatches without blocking until an iteration finds nothing to do.
void MessageLoop::RunUntilIdle() {
    while (g_main_context_iteration(nullptr, FALSE)) {}
}

void MessageLoop::Shutdown() { Core::Get().Shutdown(); }
void MessageLoop::Resume() { Core::Get().Resume(); }
bool MessageLoop::IsShuttingDown() { return Core::Get().ShuttingDown(); }

HWND CreateMessageWindow(WindowProc proc) { return Core::Get().Create(std::move(proc)); }

bool SetWindowProc(HWND hWnd, WindowProc proc) { return Core::Get().SetProc(hWnd, std::move(proc)); }

bool PostMessageOwned(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, ReleaseProc release) {
    return Core::Get().Post(hWnd, msg, wParam, lParam, std::move(release));
}

LRESULT SendMessageOwned(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, ReleaseProc release) {
    return Core::Get().Send(hWnd, msg, wParam, lParam, release);
}

int PendingSentMessages() { return Core::Get().PendingSent(); }

}  // namespace pressa::kit

using pressa::kit::Core;

// Same as PostMessageOwned with no release.
bool PostMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return Core::Get().Post(hWnd, msg, wParam, lParam, nullptr);
}

LRESULT SendMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return Core::Get().Send(hWnd, msg, wParam, lParam);
}

// A null handle is false without taking the lock.
bool IsWindow(HWND hWnd) { return hWnd && Core::Get().Exists(hWnd); }

UINT_PTR SetTimer(HWND hWnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
    return Core::Get().StartTimer(hWnd, id, elapseMs, proc);
}

bool KillTimer(HWND hWnd, UINT_PTR id) { return Core::Get().StopTimer(hWnd, id); }

bool DestroyWindow(HWND hWnd) { return Core::Get().Destroy(hWnd); }

// With no loop running, the quit waits for the next outermost Run; a nested Run does not consume
// it. Every running loop receives the same exit code.
void PostQuitMessage(int exitCode) {
    auto& stack = pressa::kit::LoopStack();
    if (stack.empty()) {
        pressa::kit::g_quitPending = true;
        pressa::kit::g_quitCode = exitCode;
        return;
    }
    // Innermost first, so every level sees the request; the outermost one answers the code.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) (*it)->Quit(exitCode);
}
