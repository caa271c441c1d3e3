// The window-message core: ordering of posts across threads, cross-thread sends served in
// nested loops, clean failure when the target is gone or the loop shuts down, timers.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/kit/message.h"

using pressa::kit::CreateMessageWindow;
using pressa::kit::MessageLoop;

namespace {

// Private message ids above WM_USER. kMsgOpenModal makes a procedure start a nested loop from
// inside its own handler.
constexpr UINT kMsgPing = WM_USER + 1;
constexpr UINT kMsgOpenModal = WM_USER + 2;
constexpr UINT kMsgQuery = WM_USER + 3;

class MessageCore : public ::testing::Test {
protected:
    // Resume clears any shutdown left by an earlier test, since several tests end the application
    // loop or call Shutdown.
    void SetUp() override { MessageLoop::Resume(); }
    void TearDown() override {
        // Tests destroy some windows themselves; IsWindow skips those. Draining and resuming
        // afterwards leave the core as a fresh test expects it.
        for (HWND h : windows_)
            if (IsWindow(h)) DestroyWindow(h);
        MessageLoop::RunUntilIdle();
        MessageLoop::Resume();
    }
    HWND Make(pressa::kit::WindowProc proc) {
        // Every window made here is recorded so TearDown can destroy it, whichever way the test
        // ends.
        HWND h = CreateMessageWindow(std::move(proc));
        windows_.push_back(h);
        return h;
    }
    // Waits (without sleeping) until a worker's SendMessage sits in the queue.
    static void WaitForQueuedSend(int n = 1) {
        while (pressa::kit::PendingSentMessages() < n) std::this_thread::yield();
    }

private:
    std::vector<HWND> windows_;
};

// 8 threads × 2000 posts make 16000 messages. wParam carries the thread index and lParam that
// thread's sequence number. The procedure runs on this thread, inside RunUntil, so seen and total
// need no lock. After the joins, RunUntilIdle would deliver any extra post, making a duplicate
// show up in total.
TEST_F(MessageCore, PostsFromEightThreadsArriveOnceEachInOrderPerThread) {
    constexpr int kThreads = 8, kPerThread = 2000;
    std::vector<std::vector<LPARAM>> seen(kThreads);
    int total = 0;
    HWND w = Make([&](HWND, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
        if (msg == kMsgPing) {
            seen.at(wp).push_back(lp);
            ++total;
        }
        return 0;
    });
    std::vector<std::thread> workers;
    std::atomic<int> refused{0};
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                if (!PostMessage(w, kMsgPing, static_cast<WPARAM>(t), i)) ++refused;
        });
    EXPECT_TRUE(MessageLoop::RunUntil([&] { return total == kThreads * kPerThread; }));
    for (auto& th : workers) th.join();
    MessageLoop::RunUntilIdle();
    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(total, kThreads * kPerThread);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(kPerThread)) << "thread " << t;
        // Each thread's numbers must arrive as 0, 1, 2, … with none missing or repeated. Messages
        // from different threads may interleave freely.
        for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
    }
}

// Same-thread SendMessage: kMsgQuery answers 4 * 10 + 2 = 42. WM_COPYDATA answers dwData * 1000 +
// cbData = 7 * 1000 + 13 = 7013, the payload being 13 bytes long.
TEST_F(MessageCore, SameThreadSendCallsTheProcedureDirectly) {
    HWND w = Make([](HWND, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
        if (msg == kMsgQuery) return static_cast<LRESULT>(wp) * 10 + lp;
        if (msg == WM_COPYDATA) {
            auto* cds = reinterpret_cast<COPYDATASTRUCT*>(lp);
            return static_cast<LRESULT>(cds->dwData * 1000 + cds->cbData);
        }
        return 0;
    });
    // No loop runs: the answer can only come from a direct call.
    EXPECT_EQ(SendMessage(w, kMsgQuery, 4, 2), 42);

    std::string payload = "argument list";
    // Fields in order: dwData, cbData, lpData.
    COPYDATASTRUCT cds{7, static_cast<DWORD>(payload.size()), payload.data()};
    EXPECT_EQ(SendMessage(w, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 7013);
    // Posting WM_COPYDATA would hand over a pointer that dies with the caller's frame.
    EXPECT_FALSE(PostMessage(w, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)));
}

// The worker's send arrives while this thread is inside modal.Run, which is nested within
// RunUntil. It is served there, at reported depth 1, and answers 21 * 2 = 42. Quitting a modal
// loop must not put the core into shutdown.
TEST_F(MessageCore, CrossThreadSendIsAnsweredInsideANestedLoop) {
    int depthWhenServed = -1;
    std::thread worker;
    LRESULT answer = 0;
    MessageLoop modal;
    HWND w = Make([&](HWND self, UINT msg, WPARAM wp, LPARAM) -> LRESULT {
        if (msg == kMsgOpenModal) {
            // The interface thread sits in a modal loop while the worker sends.
            worker = std::thread([&, self] { answer = SendMessage(self, kMsgQuery, 21, 0); });
            modal.Run();
            return 0;
        }
        if (msg == kMsgQuery) {
            depthWhenServed = MessageLoop::Depth();
            modal.Quit();
            return static_cast<LRESULT>(wp) * 2;
        }
        return 0;
    });
    ASSERT_TRUE(PostMessage(w, kMsgOpenModal, 0, 0));
    // Waiting for the modal loop to stop as well ensures modal.Run has returned before the worker
    // is joined.
    EXPECT_TRUE(MessageLoop::RunUntil([&] { return depthWhenServed != -1 && !modal.IsRunning(); }));
    worker.join();
    EXPECT_EQ(answer, 42);
    EXPECT_EQ(depthWhenServed, 1);
    EXPECT_FALSE(MessageLoop::IsShuttingDown()) << "a modal loop is not the application loop";
}

enum class SendFailure { DestroyedBefore, DestroyedWhileWaiting, ShutdownWhileWaiting, ShutdownBefore };

// In every case the worker's SendMessage must return 0 without the procedure ever seeing
// kMsgQuery. The procedure answers 99, so 0 cannot come from it. No sent message may be left
// queued.
TEST_F(MessageCore, SendToAGoneWindowOrAStoppingLoopAnswersZeroWithoutHanging) {
    for (SendFailure c : {SendFailure::DestroyedBefore, SendFailure::DestroyedWhileWaiting,
                          SendFailure::ShutdownWhileWaiting, SendFailure::ShutdownBefore}) {
        SCOPED_TRACE(static_cast<int>(c));
        // Resumed per case, so a shutdown from the previous case does not decide this one.
        MessageLoop::Resume();
        int served = 0;
        HWND w = Make([&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
            if (msg == kMsgQuery) ++served;
            return 99;
        });
        if (c == SendFailure::DestroyedBefore) {
            ASSERT_TRUE(DestroyWindow(w));
        }
        if (c == SendFailure::ShutdownBefore) MessageLoop::Shutdown();

        LRESULT answer = -1;
        std::thread worker([&] { answer = SendMessage(w, kMsgQuery, 0, 0); });
        // The "while waiting" cases first let the send reach the queue, so the destroy or shutdown
        // has to release a sender that is already blocked.
        if (c == SendFailure::DestroyedWhileWaiting || c == SendFailure::ShutdownWhileWaiting) {
            WaitForQueuedSend();
            if (c == SendFailure::DestroyedWhileWaiting) {
                ASSERT_TRUE(DestroyWindow(w));
            } else {
                MessageLoop::Shutdown();
            }
        }
        // This thread runs no loop between the send and the join. The join returns only if the
        // destroy or shutdown itself answered the sender.
        worker.join();
        MessageLoop::RunUntilIdle();
        EXPECT_EQ(answer, 0);
        EXPECT_EQ(served, 0);
        EXPECT_EQ(pressa::kit::PendingSentMessages(), 0);
    }
}

// A window that waits in its WM_DESTROY for the threads that send to it (a page joining its
// workers as the main window goes): their sends, queued before or made during the destroy,
// answer zero instead of waiting for a loop that is busy destroying.
TEST_F(MessageCore, SendersAWindowWaitsForInItsDestroyAreAnsweredZero) {
    // With sendFirst, the send is queued before DestroyWindow. Otherwise the worker waits until
    // WM_DESTROY is under way and sends while the procedure blocks in join. Either way the sender
    // must get 0 without being served, or the join inside WM_DESTROY would deadlock.
    for (bool sendFirst : {true, false}) {
        SCOPED_TRACE(sendFirst ? "sent before the destroy" : "sent during the destroy");
        MessageLoop::Resume();
        std::atomic<bool> destroying{false};
        LRESULT answer = -1;
        int served = 0;
        std::thread worker;
        HWND w = Make([&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
            if (msg == kMsgQuery) ++served;
            if (msg == WM_DESTROY) {
                // Set before the join so the worker in the "during" case can leave its spin and
                // send.
                destroying = true;
                // Joining on the window's own thread inside WM_DESTROY: this only returns if the
                // pending or new send is answered without this thread serving it.
                worker.join();
            }
            return 5;
        });
        worker = std::thread([&] {
            if (!sendFirst)
                while (!destroying) std::this_thread::yield();
            answer = SendMessage(w, kMsgQuery, 0, 0);
        });
        if (sendFirst) WaitForQueuedSend();
        ASSERT_TRUE(DestroyWindow(w));
        MessageLoop::RunUntilIdle();
        EXPECT_EQ(answer, 0);
        EXPECT_EQ(served, 0);
        EXPECT_EQ(pressa::kit::PendingSentMessages(), 0);
    }
}

// The send is queued while this thread sits in the starter's handler inside app.Run. app.Quit(3)
// must release the blocked worker before the join returns. Run then answers 3. Unlike a modal
// loop, ending the application loop leaves the core shutting down, so later posts are refused.
TEST_F(MessageCore, EndingTheApplicationLoopReleasesABlockedSender) {
    HWND w = Make([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 5; });
    MessageLoop app;
    std::thread worker;
    LRESULT answer = -1;
    HWND starter = Make([&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == kMsgPing) {
            worker = std::thread([&] { answer = SendMessage(w, kMsgQuery, 0, 0); });
            WaitForQueuedSend();
            // The interface thread ends its loop instead of serving the send, then waits for
            // the worker: this must not deadlock.
            app.Quit(3);
            worker.join();
        }
        return 0;
    });
    ASSERT_TRUE(PostMessage(starter, kMsgPing, 0, 0));
    EXPECT_EQ(app.Run(), 3);
    EXPECT_EQ(answer, 0);
    EXPECT_TRUE(MessageLoop::IsShuttingDown());
    EXPECT_FALSE(PostMessage(w, kMsgPing, 0, 0)) << "no new traffic once the loop has ended";
}

// PostMessageOwned hands lParam to the core with a release callback. A delivered payload is freed
// by the procedure and never released. One queued for a destroyed window, or posted to it
// afterwards, is released instead. The expected order requires "b" to be released before "c".
TEST_F(MessageCore, PostedPayloadIsReleasedWhenTheWindowIsGone) {
    int delivered = 0;
    std::vector<UINT> released;
    auto release = [&](UINT msg, WPARAM, LPARAM lp) {
        released.push_back(msg);
        delete reinterpret_cast<std::string*>(lp);
    };
    HWND w = Make([&](HWND, UINT msg, WPARAM, LPARAM lp) -> LRESULT {
        if (msg == kMsgPing) {
            ++delivered;
            delete reinterpret_cast<std::string*>(lp);
        }
        return 0;
    });
    // Delivered: the receiver frees it.
    EXPECT_TRUE(pressa::kit::PostMessageOwned(w, kMsgPing, 0, reinterpret_cast<LPARAM>(new std::string("a")), release));
    MessageLoop::RunUntilIdle();
    EXPECT_EQ(delivered, 1);
    // Queued, then the window goes: dropped and released, never delivered.
    EXPECT_TRUE(pressa::kit::PostMessageOwned(w, kMsgPing, 0, reinterpret_cast<LPARAM>(new std::string("b")), release));
    ASSERT_TRUE(DestroyWindow(w));
    // Posted after the window is gone: refused and released.
    EXPECT_FALSE(
        pressa::kit::PostMessageOwned(w, kMsgPing + 1, 0, reinterpret_cast<LPARAM>(new std::string("c")), release));
    EXPECT_FALSE(PostMessage(w, kMsgPing, 0, 0));
    MessageLoop::RunUntilIdle();
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(released, (std::vector<UINT>{kMsgPing, kMsgPing + 1}));
}

// SendMessageOwned passes the payload in wParam. When delivered, the procedure frees it and
// answers 7. Otherwise the sender's release callback frees it on the worker thread and the answer
// is 0. Exactly one of the two happens per case.
TEST_F(MessageCore, SentPayloadIsReleasedOnTheSenderWhenItIsNeverDelivered) {
    enum class Case { Delivered, DestroyedBefore, DestroyedWhileWaiting, ShutdownWhileWaiting };
    for (Case c : {Case::Delivered, Case::DestroyedBefore, Case::DestroyedWhileWaiting, Case::ShutdownWhileWaiting}) {
        SCOPED_TRACE(static_cast<int>(c));
        MessageLoop::Resume();
        int delivered = 0, released = 0;
        std::thread::id releasedOn;
        HWND w = Make([&](HWND, UINT msg, WPARAM wp, LPARAM) -> LRESULT {
            if (msg != kMsgQuery) return 0;
            ++delivered;
            delete reinterpret_cast<std::string*>(wp);
            return 7;
        });
        if (c == Case::DestroyedBefore) {
            ASSERT_TRUE(DestroyWindow(w));
        }
        LRESULT answer = -1;
        std::thread worker([&] {
            answer = pressa::kit::SendMessageOwned(w, kMsgQuery, reinterpret_cast<WPARAM>(new std::string("x")), 0,
                                                   [&](UINT msg, WPARAM wp, LPARAM) {
                                                       EXPECT_EQ(msg, kMsgQuery);
                                                       ++released;
                                                       releasedOn = std::this_thread::get_id();
                                                       delete reinterpret_cast<std::string*>(wp);
                                                   });
        });
        // Taken before join, since a joined std::thread reports a default id.
        const std::thread::id workerId = worker.get_id();
        // In DestroyedBefore the send is never queued, so waiting for it here would never end.
        if (c != Case::DestroyedBefore) WaitForQueuedSend();
        // Runs the loop only until the procedure has taken the payload.
        if (c == Case::Delivered) MessageLoop::RunUntil([&] { return delivered == 1; });
        if (c == Case::DestroyedWhileWaiting) {
            ASSERT_TRUE(DestroyWindow(w));
        }
        if (c == Case::ShutdownWhileWaiting) MessageLoop::Shutdown();
        worker.join();
        MessageLoop::RunUntilIdle();
        EXPECT_EQ(delivered + released, 1) << "the payload is freed exactly once";
        EXPECT_EQ(answer, c == Case::Delivered ? 7 : 0);
        if (released) {
            EXPECT_EQ(releasedOn, workerId);
        }
    }
    // On the window's own thread the procedure runs at once and takes the payload.
    MessageLoop::Resume();
    int own = 0;
    HWND w = Make([&](HWND, UINT msg, WPARAM wp, LPARAM) -> LRESULT {
        if (msg != kMsgQuery) return 0;
        ++own;
        delete reinterpret_cast<std::string*>(wp);
        return 1;
    });
    // A send from the window's own thread calls the procedure directly and never calls release;
    // the callback fails the test if it runs.
    EXPECT_EQ(pressa::kit::SendMessageOwned(w, kMsgQuery, reinterpret_cast<WPARAM>(new std::string("y")), 0,
                                            [](UINT, WPARAM, LPARAM) { ADD_FAILURE() << "released"; }),
              1);
    EXPECT_EQ(own, 1);
}

// DestroyWindow delivers exactly one message, WM_DESTROY, synchronously. The handle stays valid
// during that call, and a nested destroy is refused. Afterwards the handle is dead: a second
// destroy fails, and a new window gets a different handle.
TEST_F(MessageCore, DestroyWindowSendsWmDestroyAndNeverReusesTheHandle) {
    std::vector<UINT> got;
    HWND w = Make([&](HWND self, UINT msg, WPARAM, LPARAM) -> LRESULT {
        got.push_back(msg);
        if (msg == WM_DESTROY) {
            EXPECT_TRUE(IsWindow(self)) << "still a window while it handles WM_DESTROY";
            EXPECT_FALSE(DestroyWindow(self)) << "a second destroy from inside is refused";
        }
        return 0;
    });
    EXPECT_TRUE(IsWindow(w));
    EXPECT_TRUE(DestroyWindow(w));
    EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(DestroyWindow(w));
    EXPECT_EQ(got, std::vector<UINT>{WM_DESTROY});
    HWND next = Make([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    EXPECT_NE(next, w);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(IsWindow(nullptr));

    // Another thread may not destroy the window.
    bool fromWorker = true;
    // fromWorker starts true, so a FALSE from the worker's call shows the destroy was refused.
    std::thread([&] { fromWorker = DestroyWindow(next); }).join();
    EXPECT_FALSE(fromWorker);
    EXPECT_TRUE(IsWindow(next));
}

// SetTimer answers the id it was given. A second KillTimer of the same id answers FALSE. Timer 2
// is never killed: destroying w must stop it. v's timer 9 counts off the wait during which slow
// must not change.
TEST_F(MessageCore, TimersFireUntilKilledOrTheWindowIsDestroyed) {
    int fast = 0, slow = 0, other = 0;
    HWND w = Make([&](HWND, UINT msg, WPARAM id, LPARAM) -> LRESULT {
        if (msg == WM_TIMER && id == 1) ++fast;
        if (msg == WM_TIMER && id == 2) ++slow;
        return 0;
    });
    HWND v = Make([&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == WM_TIMER) ++other;
        return 0;
    });
    EXPECT_EQ(SetTimer(w, 1, 1), 1u);
    ASSERT_TRUE(MessageLoop::RunUntil([&] { return fast >= 3; }));
    EXPECT_TRUE(KillTimer(w, 1));
    EXPECT_FALSE(KillTimer(w, 1));
    int fastAtKill = fast;
    // Let a slower timer fire a few times: the killed one stays silent meanwhile.
    SetTimer(w, 2, 5);
    ASSERT_TRUE(MessageLoop::RunUntil([&] { return slow >= 3; }));
    EXPECT_EQ(fast, fastAtKill);

    // Destroying the window stops its timers; another window's timer measures the wait.
    SetTimer(v, 9, 5);
    ASSERT_TRUE(DestroyWindow(w));
    int slowAtDestroy = slow;
    ASSERT_TRUE(MessageLoop::RunUntil([&] { return other >= 3; }));
    EXPECT_EQ(slow, slowAtDestroy);
    // Once w is gone, SetTimer answers 0 and KillTimer FALSE.
    EXPECT_EQ(SetTimer(w, 3, 5), 0u) << "no timer for a window that is gone";
    EXPECT_FALSE(KillTimer(w, 2));
}

// Setting id 4 again replaces the long period with a period of 1, so a tick arrives soon. It is
// served inside modal.Run at depth 1. KillTimer and Quit in the handler keep ticks at 1.
TEST_F(MessageCore, ResettingATimerReplacesItAndATimerIsServedInAModalLoop) {
    int ticks = 0, depthSeen = -1;
    MessageLoop modal;
    HWND w = Make([&](HWND self, UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == kMsgOpenModal) {
            SetTimer(self, 4, 1000000);  // a far-away period...
            SetTimer(self, 4, 1);        // ...replaced by a short one
            modal.Run();
        } else if (msg == WM_TIMER) {
            ++ticks;
            depthSeen = MessageLoop::Depth();
            KillTimer(self, 4);
            modal.Quit();
        }
        return 0;
    });
    PostMessage(w, kMsgOpenModal, 0, 0);
    ASSERT_TRUE(MessageLoop::RunUntil([&] { return ticks > 0 && !modal.IsRunning(); }));
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(depthSeen, 1);
}

// Both posts are queued before app.Run. The ping is therefore handled inside the modal loop, and
// PostQuitMessage(7) ends it (modalCode 7) and then the application loop (7). Depth is back to 0
// afterwards.
TEST_F(MessageCore, PostQuitMessageEndsNestedAndOuterLoops) {
    MessageLoop app, modal;
    int modalCode = -1;
    HWND w = Make([&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == kMsgOpenModal) modalCode = modal.Run();
        if (msg == kMsgPing) PostQuitMessage(7);
        return 0;
    });
    PostMessage(w, kMsgOpenModal, 0, 0);
    PostMessage(w, kMsgPing, 0, 0);
    EXPECT_EQ(app.Run(), 7);
    EXPECT_EQ(modalCode, 7);
    EXPECT_EQ(MessageLoop::Depth(), 0);

    // A loop asked to end before it starts (a dialog closed while it initialises) ends at once.
    MessageLoop early;
    // Quit before Run makes Run return the code at once.
    early.Quit(4);
    EXPECT_EQ(early.Run(), 4);

    // A dialog's loop run with no application loop around it does not shut the core down.
    MessageLoop::Resume();
    // A Kind::Modal loop run with no application loop around it: quitting it with 1 leaves the
    // core running, so posting to w still succeeds.
    MessageLoop dialog(MessageLoop::Kind::Modal);
    PostMessage(w, kMsgQuery, 0, 0);
    HWND closer = Make([&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == kMsgPing) dialog.Quit(1);
        return 0;
    });
    PostMessage(closer, kMsgPing, 0, 0);
    EXPECT_EQ(dialog.Run(), 1);
    EXPECT_FALSE(MessageLoop::IsShuttingDown());
    EXPECT_TRUE(PostMessage(w, kMsgQuery, 0, 0));
}

}  // namespace
