// The named task pool under concurrency: order, limit, duplicates, cancels of queued and
// running tasks, the idle/empty messages once per burst, a stress of many adders with
// cancels, and CancelAll(true) on the loop thread while a task waits in SendMessage to it.
// Fake tasks are held and released by gates; nothing sleeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/kit/message.h"
#include "services/app_messages.h"
#include "services/task_pool.h"

using pressa::kit::MessageLoop;

namespace {

// A gate that threads wait at until it is opened; opening twice is harmless.
class Gate {
public:
    void Open() {
        std::lock_guard lock(m_);
        open_ = true;
        cv_.notify_all();
    }
    void Wait() {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return open_; });
    }
    bool IsOpen() {
        std::lock_guard lock(m_);
        return open_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
};

// Counts how many tasks run at once and the order in which they start.
struct Recorder {
    std::mutex m;
    std::condition_variable cv;
    std::vector<int> started;
    int running = 0;
    int maxRunning = 0;

    void Begin(int id) {
        std::lock_guard lock(m);
        started.push_back(id);
        maxRunning = std::max(maxRunning, ++running);
        cv.notify_all();
    }
    void End() {
        std::lock_guard lock(m);
        --running;
        cv.notify_all();
    }
    void WaitStarted(size_t n) {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return started.size() >= n; });
    }
};

class FakeTask : public ITask {
public:
    FakeTask(int id, Recorder* rec, bool releaseOnCancel = true)
        : id_(id), rec_(rec), releaseOnCancel_(releaseOnCancel) {}

    bool Run() override {
        runs++;
        if (rec_) rec_->Begin(id_);
        startedGate.Open();
        gate.Wait();
        if (rec_) rec_->End();
        return true;
    }
    bool Cancel() override {
        cancels++;
        if (releaseOnCancel_) gate.Open();
        return true;
    }

    Gate gate;
    Gate startedGate;
    std::atomic<int> runs{0};
    std::atomic<int> cancels{0};

private:
    int id_;
    Recorder* rec_;
    bool releaseOnCancel_;
};

// A window on this thread that records the pool's messages.
class PoolOwner {
public:
    struct Seen {
        UINT msg;
        WPARAM wp;
        LPARAM lp;
    };
    PoolOwner() {
        hwnd = pressa::kit::CreateMessageWindow([this](HWND, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
            if (msg == WM_TASKPOOL_IDLE || msg == WM_TASKPOOL_EMPTY) seen.push_back({msg, wp, lp});
            return 0;
        });
    }
    ~PoolOwner() {
        if (IsWindow(hwnd)) DestroyWindow(hwnd);
        MessageLoop::RunUntilIdle();
    }
    int Count(UINT msg) const {
        return static_cast<int>(std::count_if(seen.begin(), seen.end(), [&](const Seen& s) { return s.msg == msg; }));
    }
    HWND hwnd;
    std::vector<Seen> seen;
};

class TaskPoolTest : public ::testing::Test {
protected:
    void SetUp() override { MessageLoop::Resume(); }
    void TearDown() override { MessageLoop::RunUntilIdle(); }
};

std::wstring Name(int i) { return L"task" + std::to_wstring(i); }

// Workers come and go with the work, and ThreadSanitizer makes every thread start costly:
// the bursts are smaller there (the full 10,000 run in the other builds).
#if defined(__SANITIZE_THREAD__)
constexpr int kBurst = 2000;
#else
constexpr int kBurst = 10000;
#endif

void StressBurst(int limit, int adders);

TEST_F(TaskPoolTest, LimitOneRunsTasksOneAfterAnotherInTheOrderAdded) {
    Recorder rec;
    CTaskPool pool;
    std::vector<std::shared_ptr<FakeTask>> tasks;
    for (int i = 0; i < 5; ++i) {
        tasks.push_back(std::make_shared<FakeTask>(i, &rec));
        pool.AddTask(Name(i), tasks.back());
    }
    for (size_t i = 0; i < tasks.size(); ++i) {
        rec.WaitStarted(i + 1);
        tasks[i]->gate.Open();
    }
    pool.CancelAll(true);
    EXPECT_EQ(rec.started, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(rec.maxRunning, 1);
}

TEST_F(TaskPoolTest, NeverMoreWorkersThanTheLimitRunTasks) {
    struct Case {
        int limit;
        int tasks;
    };
    for (Case c : {Case{2, 8}, Case{3, 12}, Case{1, 4}}) {
        SCOPED_TRACE(c.limit);
        Recorder rec;
        CTaskPool pool;
        pool.SetWorkerLimit(c.limit);
        std::vector<std::shared_ptr<FakeTask>> tasks;
        for (int i = 0; i < c.tasks; ++i) {
            tasks.push_back(std::make_shared<FakeTask>(i, &rec));
            pool.AddTask(Name(i), tasks.back());
        }
        // Release the tasks one at a time as they start; a worker over the limit would have
        // pushed the running count past it at some point.
        for (int done = 0; done < c.tasks; ++done) {
            rec.WaitStarted(static_cast<size_t>(std::min(c.tasks, done + c.limit)));
            int next;
            {
                std::lock_guard lock(rec.m);
                next = rec.started[static_cast<size_t>(done)];
            }
            tasks[static_cast<size_t>(next)]->gate.Open();
        }
        pool.CancelAll(true);
        EXPECT_EQ(rec.maxRunning, c.limit);
        EXPECT_EQ(rec.started.size(), static_cast<size_t>(c.tasks));
    }
}

TEST_F(TaskPoolTest, AddingANameThatIsQueuedOrRunningLeavesThePoolUnchanged) {
    CTaskPool pool;
    auto running = std::make_shared<FakeTask>(0, nullptr);
    auto queued = std::make_shared<FakeTask>(1, nullptr);
    pool.AddTask(L"a", running);
    pool.AddTask(L"b", queued);
    running->startedGate.Wait();

    auto dupRunning = std::make_shared<FakeTask>(2, nullptr);
    auto dupQueued = std::make_shared<FakeTask>(3, nullptr);
    pool.AddTask(L"a", dupRunning);
    pool.AddTask(L"b", dupQueued);
    EXPECT_EQ(pool.GetTaskCount(), 2u);
    EXPECT_EQ(pool.GetTask(L"a"), running);
    EXPECT_EQ(pool.GetTask(L"b"), queued);

    running->gate.Open();
    queued->gate.Open();
    queued->startedGate.Wait();
    pool.CancelAll(true);
    EXPECT_EQ(dupRunning->runs + dupQueued->runs, 0);
    EXPECT_EQ(running->runs, 1);
    EXPECT_EQ(queued->runs, 1);
}

TEST_F(TaskPoolTest, CancellingAQueuedTaskRemovesItAndItNeverRuns) {
    CTaskPool pool;
    auto first = std::make_shared<FakeTask>(0, nullptr);
    auto second = std::make_shared<FakeTask>(1, nullptr);
    pool.AddTask(L"first", first);
    pool.AddTask(L"second", second);
    first->startedGate.Wait();

    EXPECT_TRUE(pool.CancelTask(L"second"));
    EXPECT_FALSE(pool.HasTask(L"second"));
    EXPECT_FALSE(pool.CancelTask(L"second"));  // gone: nothing more is called
    EXPECT_EQ(second->cancels, 1);
    EXPECT_TRUE(second->HasState(Cancelled));
    EXPECT_FALSE(second->HasState(StartPending));

    first->gate.Open();
    pool.CancelAll(true);
    EXPECT_EQ(second->runs, 0);
    EXPECT_EQ(second->cancels, 1);
}

TEST_F(TaskPoolTest, ARunningTaskIsCancelledOnceAndLeavesWhenItsRunEnds) {
    CTaskPool pool;
    auto task = std::make_shared<FakeTask>(0, nullptr, /*releaseOnCancel=*/false);
    pool.AddTask(L"t", task);
    task->startedGate.Wait();

    EXPECT_TRUE(pool.CancelTask(L"t"));
    EXPECT_TRUE(pool.CancelTask(L"t"));
    pool.CancelAll(false);
    EXPECT_EQ(task->cancels, 1);
    EXPECT_TRUE(task->HasState(Running | Cancelled));
    EXPECT_TRUE(pool.HasTask(L"t"));  // still running

    task->gate.Open();
    pool.CancelAll(true);
    EXPECT_FALSE(pool.HasTask(L"t"));
    EXPECT_EQ(task->cancels, 1);
    EXPECT_EQ(task->runs, 1);
}

TEST_F(TaskPoolTest, CancelOfAnUnknownNameAnswersFalse) {
    CTaskPool pool;
    EXPECT_FALSE(pool.CancelTask(L"nobody"));
    EXPECT_FALSE(pool.IsBusy(false));
    EXPECT_FALSE(pool.IsBusy(true));
}

TEST_F(TaskPoolTest, CancelAllWithJoinStopsEverythingAndEmptiesTheList) {
    CTaskPool pool;
    pool.SetWorkerLimit(2);
    std::vector<std::shared_ptr<FakeTask>> tasks;
    for (int i = 0; i < 6; ++i) {
        tasks.push_back(std::make_shared<FakeTask>(i, nullptr));
        pool.AddTask(Name(i), tasks.back());
    }
    tasks[0]->startedGate.Wait();
    tasks[1]->startedGate.Wait();
    EXPECT_EQ(pool.IsBusy(false), pool.IsBusy(true));
    EXPECT_TRUE(pool.IsBusy(false));

    EXPECT_TRUE(pool.CancelAll(true));
    EXPECT_FALSE(pool.IsBusy(true));
    EXPECT_EQ(pool.GetTaskCount(), 0u);
    for (auto& t : tasks) EXPECT_EQ(t->cancels, 1);
    EXPECT_EQ(tasks[0]->runs + tasks[1]->runs, 2);
    for (size_t i = 2; i < tasks.size(); ++i) EXPECT_EQ(tasks[i]->runs, 0) << i;
}

TEST_F(TaskPoolTest, NamesComeInNameOrderAndTasksByPosition) {
    CTaskPool pool;
    auto b = std::make_shared<FakeTask>(0, nullptr);
    auto a = std::make_shared<FakeTask>(1, nullptr);
    pool.AddTask(L"b", b);
    pool.AddTask(L"a", a);
    EXPECT_EQ(pool.GetTaskNames(), (std::vector<std::wstring>{L"a", L"b"}));
    EXPECT_EQ(pool.GetTaskAt(0), b);
    EXPECT_EQ(pool.GetTaskAt(1), a);
    EXPECT_EQ(pool.GetTaskAt(2), nullptr);
    EXPECT_THROW(pool.GetTask(L"c"), KvMissingKey);
    b->gate.Open();
    a->gate.Open();
}

TEST_F(TaskPoolTest, OwnerGetsIdleThenEmptyOncePerBurst) {
    PoolOwner owner;
    CTaskPool pool;
    pool.SetWorkerLimit(3);
    pool.SetOwnerWindow(owner.hwnd, 7);

    for (int burst = 1; burst <= 2; ++burst) {
        SCOPED_TRACE(burst);
        // Every task waits at one gate, so the pool cannot run dry while the burst is added.
        Gate gate;
        std::vector<std::shared_ptr<FakeTask>> tasks;
        for (int i = 0; i < 20; ++i) {
            tasks.push_back(std::make_shared<FakeTask>(i, nullptr));
            pool.AddTask(Name(burst * 100 + i), tasks.back());
        }
        for (auto& t : tasks) t->gate.Open();
        ASSERT_TRUE(MessageLoop::RunUntil([&] { return owner.Count(WM_TASKPOOL_EMPTY) == burst; }));
    }
    pool.CancelAll(true);  // every worker has ended: nothing more can be posted
    MessageLoop::RunUntilIdle();

    ASSERT_EQ(owner.seen.size(), 4u);
    for (size_t i = 0; i < owner.seen.size(); ++i) {
        EXPECT_EQ(owner.seen[i].msg, i % 2 == 0 ? WM_TASKPOOL_IDLE : WM_TASKPOOL_EMPTY);
        EXPECT_EQ(owner.seen[i].wp, 7u);
        EXPECT_EQ(owner.seen[i].lp, reinterpret_cast<LPARAM>(&pool));
    }
}

TEST_F(TaskPoolTest, NothingIsPostedWithoutAnOwnerOrToADestroyedOne) {
    PoolOwner bystander;
    HWND gone = pressa::kit::CreateMessageWindow([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    DestroyWindow(gone);
    for (HWND owner : {static_cast<HWND>(nullptr), gone}) {
        CTaskPool pool;
        pool.SetOwnerWindow(owner);
        auto t = std::make_shared<FakeTask>(0, nullptr);
        t->gate.Open();
        pool.AddTask(L"t", t);
        t->startedGate.Wait();
        pool.CancelAll(true);
        EXPECT_EQ(t->runs, 1);
    }
    MessageLoop::RunUntilIdle();
    EXPECT_TRUE(bystander.seen.empty());
}

// A task added right while the last worker decides to leave must not be stranded, and a
// cancel racing the run must never both run and cancel-skip a task. Several threads add
// thousands of tasks that finish at once; another cancels some by name.
TEST_F(TaskPoolTest, StressEveryTaskRunsOrIsCancelledBeforeIdle) {
    // One adder keeps the queue near empty, so workers keep leaving as tasks arrive; eight
    // adders keep it full and contend on the list.
    struct Case {
        int limit;
        int adders;
    };
    for (Case c : {Case{1, 1}, Case{2, 1}, Case{4, 8}}) {
        SCOPED_TRACE(c.limit);
        StressBurst(c.limit, c.adders);
    }
}

void StressBurst(int limit, int kAdders) {
    const int kTotal = kBurst, kPerAdder = kTotal / kAdders;
    struct Counters {
        std::atomic<int> ran{0}, cancelled{0}, settled{0};
    };
    struct Quick : ITask {
        Counters* c = nullptr;
        std::atomic<int> runs{0}, cancels{0};
        std::atomic<bool> seen{false};
        void Settle() {
            if (!seen.exchange(true)) c->settled++;
        }
        bool Run() override {
            runs++;
            c->ran++;
            Settle();
            return true;
        }
        bool Cancel() override {
            cancels++;
            c->cancelled++;
            Settle();
            return true;
        }
    };
    Counters counters;
    std::atomic<int>& ran = counters.ran;
    std::atomic<int>& cancelled = counters.cancelled;
    std::vector<std::shared_ptr<Quick>> all(kTotal);
    for (int i = 0; i < kTotal; ++i) {
        all[i] = std::make_shared<Quick>();
        all[i]->c = &counters;
    }

    PoolOwner owner;
    CTaskPool pool;
    pool.SetWorkerLimit(limit);
    pool.SetOwnerWindow(owner.hwnd);

    std::vector<std::thread> threads;
    for (int a = 0; a < kAdders; ++a)
        threads.emplace_back([&, a] {
            for (int i = 0; i < kPerAdder; ++i) {
                int n = a * kPerAdder + i;
                pool.AddTask(Name(n), all[n]);
            }
        });
    threads.emplace_back([&] {
        std::mt19937 rng(12345);
        for (int i = 0; i < kTotal / 4; ++i) pool.CancelTask(Name(static_cast<int>(rng() % kTotal)));
    });
    for (auto& t : threads) t.join();

    // A stranded task would never be run or cancelled; the loop's guard ends the wait then.
    ASSERT_TRUE(MessageLoop::RunUntil([&] { return counters.settled == kTotal && !pool.IsBusy(true); }))
        << "ran " << ran << " cancelled " << cancelled << " of " << kTotal << ", tasks left " << pool.GetTaskCount();
    pool.CancelAll(true);
    MessageLoop::RunUntilIdle();

    int both = 0;
    for (auto& t : all) {
        EXPECT_LE(t->runs, 1);
        EXPECT_LE(t->cancels, 1);
        if (t->runs && t->cancels) ++both;  // cancelled while running: allowed, Cancel once
        ASSERT_EQ(t->runs + t->cancels >= 1, true);
    }
    EXPECT_EQ(pool.GetTaskCount(), 0u);
    EXPECT_GE(owner.Count(WM_TASKPOOL_IDLE), 1);
    EXPECT_EQ(owner.Count(WM_TASKPOOL_IDLE), owner.Count(WM_TASKPOOL_EMPTY));
    std::printf(
        "limit %d, %d adders, burst of %d tasks: %d run, %d cancelled (%d while running), 0 stranded, %d idle "
        "messages\n",
        limit, kAdders, kTotal, ran.load(), cancelled.load(), both, owner.Count(WM_TASKPOOL_IDLE));
}

// Each task is added just as the worker that ran the previous one decides whether to leave:
// the window in which a new task could be left in the list without a worker.
TEST_F(TaskPoolTest, ATaskAddedWhileTheLastWorkerLeavesStillRuns) {
    struct Step : ITask {
        std::mutex* m;
        std::condition_variable* cv;
        int* done;
        bool Run() override {
            std::lock_guard lock(*m);
            ++*done;
            cv->notify_all();
            return true;
        }
        bool Cancel() override { return true; }
    };
    std::mutex m;
    std::condition_variable cv;
    int done = 0;
    CTaskPool pool;
    for (int i = 0; i < kBurst; ++i) {
        auto t = std::make_shared<Step>();
        t->m = &m;
        t->cv = &cv;
        t->done = &done;
        pool.AddTask(Name(i), t);
        std::unique_lock lock(m);
        // The bound only keeps a stranded task from hanging the suite.
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return done == i + 1; }))
            << "task " << i << " stranded";
    }
}

TEST_F(TaskPoolTest, LoweringTheLimitShedsWorkers) {
    Recorder rec;
    CTaskPool pool;
    pool.SetWorkerLimit(3);
    std::vector<std::shared_ptr<FakeTask>> tasks;
    for (int i = 0; i < 9; ++i) {
        tasks.push_back(std::make_shared<FakeTask>(i, &rec));
        pool.AddTask(Name(i), tasks.back());
    }
    rec.WaitStarted(3);
    pool.SetWorkerLimit(1);
    for (int i = 0; i < 3; ++i) tasks[static_cast<size_t>(i)]->gate.Open();
    for (size_t next = 3; next < tasks.size(); ++next) {
        rec.WaitStarted(next + 1);
        {
            std::lock_guard lock(rec.m);
            EXPECT_EQ(rec.running, 1) << next;
        }
        tasks[static_cast<size_t>(rec.started[next])]->gate.Open();
    }
    pool.CancelAll(true);
    EXPECT_EQ(rec.started.size(), tasks.size());
}

// The loop thread cancels and joins while a task is blocked sending a message to a window of
// that same thread: the wait must serve the message instead of deadlocking. Once from plain
// code on that thread, once from a window procedure while the loop dispatches.
TEST_F(TaskPoolTest, CancelAllWithJoinOnTheLoopThreadServesATaskBlockedInSendMessage) {
    constexpr UINT kAsk = WM_USER + 77;
    constexpr UINT kCancelNow = WM_USER + 78;
    struct Sender : ITask {
        HWND target = nullptr;
        Gate aboutToSend;
        LRESULT answer = 0;
        bool Run() override {
            aboutToSend.Open();
            answer = SendMessage(target, kAsk, 0, 0);
            return true;
        }
        bool Cancel() override { return true; }
    };
    for (bool fromHandler : {false, true}) {
        SCOPED_TRACE(fromHandler);
        int served = 0;
        bool cancelled = false;
        auto pool = std::make_unique<CTaskPool>();
        HWND w = pressa::kit::CreateMessageWindow([&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
            if (msg == kAsk) ++served;
            if (msg == kCancelNow) {
                EXPECT_TRUE(pool->CancelAll(true));
                cancelled = true;
            }
            return 42;
        });
        auto task = std::make_shared<Sender>();
        task->target = w;
        pool->AddTask(L"sender", task);
        task->aboutToSend.Wait();
        if (fromHandler) {
            PostMessage(w, kCancelNow, 0, 0);
            ASSERT_TRUE(MessageLoop::RunUntil([&] { return cancelled; }));
        } else {
            EXPECT_TRUE(pool->CancelAll(true));
        }
        EXPECT_FALSE(pool->IsBusy(true));
        pool.reset();  // the destructor joins again: nothing left
        EXPECT_EQ(served, 1);
        EXPECT_EQ(task->answer, 42);
        DestroyWindow(w);
    }
}

TEST_F(TaskPoolTest, StartTaskMarksOnlyIdleTasksStartable) {
    CTaskPool pool;
    auto running = std::make_shared<FakeTask>(0, nullptr);
    pool.AddTask(L"r", running);
    running->startedGate.Wait();
    EXPECT_FALSE(pool.StartTask(running));  // one worker, limit 1: no room
    EXPECT_FALSE(running->HasState(StartPending));

    auto fresh = std::make_shared<FakeTask>(1, nullptr, /*releaseOnCancel=*/false);
    pool.AddTask(L"f", fresh);
    ASSERT_TRUE(pool.CancelTask(L"f"));
    pool.StartTask(fresh);  // cancelled but not pending: StartPending comes back, yet it left the list
    EXPECT_FALSE(pool.HasTask(L"f"));
    running->gate.Open();
    pool.CancelAll(true);
    EXPECT_EQ(fresh->runs, 0);
}

}  // namespace
