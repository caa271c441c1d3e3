// The mission manager with gated fake missions: order of runs and messages, cancels, stop-all,
// records added while the last mission runs and handlers that call back into the manager.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "modules/mission/info_item.h"
#include "modules/mission/mission_manager.h"
#include "platform/kit/message.h"
#include "tests/modules/mission/fake_sink.h"
#include "tests/modules/mission/gated_mission.h"
#include "tests/modules/mission/item_ptr.h"

using pressa::mission::CWindowMessageSink;
using pressa::mission::FinishState;
using pressa::test::FakeMessageSink;
using pressa::test::SinkMessage;

namespace {

using GifMission = pressa::test::GatedMission<CPInfoItem, CPIMission, CPInfoItem::RunState::Finished>;
using pressa::test::ItemPtr;
using pressa::test::Script;

// Creates a GatedMission for each record, driven by that record's Script; map nodes never move, so
// the Script pointer stays valid while other records are added.
class Factory : public CPMissionCreateFactory {
public:
    CPIMission* CreateMission(CPInfoItem* item) override { return new GifMission(item, &scripts[item], &live); }
    std::map<CPInfoItem*, Script> scripts;  // made before the manager runs anything
    std::atomic<int> live{0};               // missions not yet deleted
};

class MissionManagerTest : public ::testing::Test {
protected:
    // Makes a record under a path that does not exist and sets infoLoaded; it also creates the
    // record's Script now, on the test thread, so CreateMission later finds it instead of
    // inserting into the map.
    CPInfoItem* Item(const std::wstring& name, bool ready = true) {
        items.emplace_back(new CPInfoItem(L"/nonexistent/" + name + L".gif"));
        CPInfoItem* item = items.back().get();
        item->infoLoaded = ready;
        factory.scripts[item];
        return item;
    }
    Script& ScriptOf(CPInfoItem* item) { return factory.scripts[item]; }

    // A timeout becomes a test failure plus an empty SinkMessage whose msg of 0 fails the next
    // checks, instead of a crash on value().
    SinkMessage Next(const FakeMessageSink::Handler& handler = {}) {
        auto message = sink.Next(handler);
        EXPECT_TRUE(message.has_value()) << "no message arrived";
        return message.value_or(SinkMessage{});
    }
    // A per-file report is sent, so its sender waits until the test has taken it; it carries the
    // record in wParam and 0 in lParam.
    void ExpectFileMessage(const SinkMessage& m, CPInfoItem* item, FinishState finishState) {
        EXPECT_EQ(m.msg, WM_MISSION_FINISHED);
        EXPECT_TRUE(m.sent);
        EXPECT_EQ(m.wParam, reinterpret_cast<WPARAM>(item));
        EXPECT_EQ(m.lParam, 0);
        std::lock_guard<std::mutex> lock(item->lock);
        EXPECT_EQ(item->finishState, finishState);
    }
    // The end of a run of missions is posted, with 0 and 1.
    void ExpectEndMessage(const SinkMessage& m) {
        EXPECT_EQ(m.msg, WM_MISSION_FINISHED);
        EXPECT_FALSE(m.sent);
        EXPECT_EQ(m.wParam, 0u);
        EXPECT_EQ(m.lParam, 1);
    }
    // These are the fields ResetForRun clears; the size text is read under the record's lock.
    void ExpectIdleAndReset(CPInfoItem* item) {
        EXPECT_EQ(item->runState.load(), CPInfoItem::RunState::Idle);
        EXPECT_EQ(item->resultState.load(), CPInfoItem::ResultState::None);
        EXPECT_EQ(item->progress.load(), 0);
        std::lock_guard<std::mutex> lock(item->lock);
        EXPECT_EQ(item->resultSizeText, L"--");
    }

    std::vector<ItemPtr> items;  // outlive the manager (declared first)
    FakeMessageSink sink;
    Factory factory;
    // Declared last, the manager is destroyed first, while the sink, factory and records it points
    // to still exist.
    CPMissionManager manager{&factory, &sink};
};

TEST_F(MissionManagerTest, RunsFilesInQueueOrderAndJudgesEachByItsErrorText) {
    struct Case {
        const wchar_t* name;
        const wchar_t* failText;
        int32_t returnValue;
        FinishState finishState;
    };
    const Case cases[] = {
        {L"ok", L"", 0, FinishState::Succeeded},
        {L"failed", L"GIF压缩内部错误", 7, FinishState::Failed},
        {L"nonzero-but-clean", L"", 5, FinishState::Succeeded},  // the value of Run is not the verdict
    };
    std::vector<CPInfoItem*> queued;
    for (const Case& c : cases) {
        CPInfoItem* item = Item(c.name);
        ScriptOf(item).failText = c.failText;
        ScriptOf(item).returnValue = c.returnValue;
        ScriptOf(item).gateOpen = false;
        queued.push_back(item);
    }
    for (CPInfoItem* item : queued) manager.AddMission(item);
    for (CPInfoItem* item : queued) EXPECT_EQ(item->runState.load(), CPInfoItem::RunState::QueuedOrRunning);
    // Three missions are queued, but one runs at a time; the gates are closed, so none can finish
    // before this count.
    EXPECT_EQ(manager.GetRunningCount(), 1);
    for (CPInfoItem* item : queued) ScriptOf(item).Open();

    for (size_t i = 0; i < queued.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // Reports arrive in queue order, and each record's finish state is already set when its
        // message is taken.
        ExpectFileMessage(Next(), queued[i], cases[i].finishState);
    }
    ExpectEndMessage(Next());
    EXPECT_EQ(manager.GetRunningCount(), 0);
    for (CPInfoItem* item : queued) EXPECT_EQ(ScriptOf(item).runs, 1);
}

TEST_F(MissionManagerTest, CancellingAWaitingFileDropsItSilentlyAndTheRunningOneEndsCancelled) {
    CPInfoItem* running = Item(L"running");
    CPInfoItem* waiting = Item(L"waiting");
    ScriptOf(running).gateOpen = false;
    manager.AddMission(running);
    manager.AddMission(waiting);
    // Waiting for the start makes sure the first record is inside Run, so the second one is still
    // queued.
    ScriptOf(running).WaitStarted();
    EXPECT_TRUE(manager.HasMission(waiting));

    // Removing a queued record resets it at once with no message; live drops to 1, so its mission
    // is already deleted.
    manager.RemoveMission(waiting);
    ExpectIdleAndReset(waiting);
    EXPECT_FALSE(manager.HasMission(waiting));
    EXPECT_EQ(factory.live.load(), 1);

    // Removing the running record stops its mission, which leaves the record Idle and returns -1;
    // the manager reports it Cancelled and then posts the end.
    manager.RemoveMission(running);
    ExpectFileMessage(Next(), running, FinishState::Cancelled);
    ExpectEndMessage(Next());
    EXPECT_EQ(ScriptOf(waiting).runs, 0);
    EXPECT_EQ(sink.Waiting(), 0u);
    EXPECT_EQ(factory.live.load(), 0);
}

TEST_F(MissionManagerTest, StopAllResetsWaitingFilesAtOnceAndReportsTheRunningOneCancelled) {
    CPInfoItem* running = Item(L"running");
    CPInfoItem* second = Item(L"second");
    CPInfoItem* third = Item(L"third");
    ScriptOf(running).gateOpen = false;
    for (CPInfoItem* item : {running, second, third}) manager.AddMission(item);
    ScriptOf(running).WaitStarted();

    // StopAll returns false here; the waiting records are reset before it returns, so they are
    // checked without waiting for messages.
    EXPECT_FALSE(manager.StopAll());
    ExpectIdleAndReset(second);
    ExpectIdleAndReset(third);

    ExpectFileMessage(Next(), running, FinishState::Cancelled);
    ExpectEndMessage(Next());
    // Neither waiting record ever ran, and every mission was deleted.
    EXPECT_EQ(ScriptOf(second).runs + ScriptOf(third).runs, 0);
    EXPECT_EQ(factory.live.load(), 0);
}

TEST_F(MissionManagerTest, AFileAddedWhileTheLastMissionRunsIsTakenWithoutAnEndMessageBetween) {
    CPInfoItem* first = Item(L"first");
    CPInfoItem* late = Item(L"late");
    ScriptOf(first).gateOpen = false;
    manager.AddMission(first);
    ScriptOf(first).WaitStarted();
    manager.AddMission(late);
    // The running count stays 1: the late record joins the current run rather than starting
    // another.
    EXPECT_EQ(manager.GetRunningCount(), 1);
    ScriptOf(first).Open();

    ExpectFileMessage(Next(), first, FinishState::Succeeded);
    ExpectFileMessage(Next(), late, FinishState::Succeeded);
    ExpectEndMessage(Next());
}

TEST_F(MissionManagerTest, AddingARecordThatIsAlreadyWaitingKeepsOneMission) {
    CPInfoItem* blocker = Item(L"blocker");
    CPInfoItem* twice = Item(L"twice");
    ScriptOf(blocker).gateOpen = false;
    manager.AddMission(blocker);
    manager.AddMission(twice);
    manager.AddMission(twice);
    // live is 2, for blocker and twice, so the second add keeps no extra mission.
    EXPECT_EQ(factory.live.load(), 2);
    ScriptOf(blocker).Open();
    ExpectFileMessage(Next(), blocker, FinishState::Succeeded);
    ExpectFileMessage(Next(), twice, FinishState::Succeeded);
    ExpectEndMessage(Next());
    EXPECT_EQ(ScriptOf(twice).runs, 1);
}

TEST_F(MissionManagerTest, HandlersMayCallBackIntoTheManager) {
    CPInfoItem* first = Item(L"first");
    CPInfoItem* added = Item(L"added-from-handler");
    CPInfoItem* rerun = Item(L"rerun");
    // Handlers run on the test thread while the worker waits in its send, so their calls into the
    // manager must not wait on that worker.
    manager.AddMission(first);

    // First handler: queue two more files. Second handler: run the first file again, then
    // cancel it while it waits, and stop everything.
    ExpectFileMessage(Next([&](const SinkMessage&) {
                          manager.AddMission(added);
                          manager.AddMission(rerun);
                          EXPECT_TRUE(manager.HasMission(first));  // still held until this handler returns
                      }),
                      first, FinishState::Succeeded);
    ExpectFileMessage(Next([&](const SinkMessage&) {
                          // Re-adding first and removing it while queued resets it silently;
                          // StopAll then resets rerun, so the end message follows the report for
                          // added.
                          manager.AddMission(first);
                          manager.RemoveMission(first);
                          manager.StopAll();
                      }),
                      added, FinishState::Succeeded);
    ExpectEndMessage(Next());
    // rerun never ran and is back in its reset state; first is no longer held, and every mission
    // was deleted.
    EXPECT_EQ(ScriptOf(rerun).runs, 0);
    ExpectIdleAndReset(rerun);
    EXPECT_FALSE(manager.HasMission(first));
    EXPECT_EQ(factory.live.load(), 0);
}

TEST_F(MissionManagerTest, ARecordThatIsNotReadyWaitsWhileLaterReadyOnesRun) {
    CPInfoItem* loading = Item(L"loading", false);
    CPInfoItem* ready = Item(L"ready");
    manager.AddMission(loading);
    manager.AddMission(ready);
    // The record that is not ready is passed over: ready runs first, while loading stays queued
    // and the run goes on.
    ExpectFileMessage(Next(), ready, FinishState::Succeeded);
    EXPECT_TRUE(manager.HasMission(loading));
    EXPECT_EQ(manager.GetRunningCount(), 1);

    {
        std::lock_guard<std::mutex> lock(loading->lock);
        // Set under the record's lock; no further AddMission is made, so the manager picks the
        // record up on its own once it is ready.
        loading->infoLoaded = true;
    }
    ExpectFileMessage(Next(), loading, FinishState::Succeeded);
    ExpectEndMessage(Next());
}

TEST_F(MissionManagerTest, DestroyingAManagerDeletesMissionsThatNeverRan) {
    CPInfoItem* loading = Item(L"never-ready", false);
    {
        FakeMessageSink ownSink;
        // A manager of its own, with its own sink, holding one record that never becomes ready.
        CPMissionManager own(&factory, &ownSink);
        own.AddMission(loading);
        EXPECT_EQ(factory.live.load(), 1);
    }
    // Leaving the scope destroyed the manager, which deleted the queued mission although it never
    // ran.
    EXPECT_EQ(factory.live.load(), 0);
    EXPECT_EQ(ScriptOf(loading).runs, 0);
}

TEST(MissionManagerKitTest, DeliversThroughTheMessageWindowOfTheInterfaceThread) {
    std::vector<SinkMessage> received;
    // The handler records each WM_MISSION_FINISHED; sent is stored as false because the handler
    // does not tell sent and posted messages apart.
    HWND window = pressa::kit::CreateMessageWindow([&](HWND, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        if (msg == WM_MISSION_FINISHED) received.push_back({msg, w, l, false});
        return 0;
    });
    ASSERT_NE(window, nullptr);
    std::vector<ItemPtr> items;
    for (const wchar_t* name : {L"/x/a.gif", L"/x/b.gif"}) {
        items.emplace_back(new CPInfoItem(name));
        items.back()->infoLoaded = true;
    }
    Factory factory;
    for (auto& item : items) factory.scripts[item.get()];
    // CWindowMessageSink delivers to the window, so reports reach this thread only while RunUntil
    // serves messages.
    CWindowMessageSink sink(window);
    {
        CPMissionManager manager(&factory, &sink);
        for (auto& item : items) manager.AddMission(item.get());
        EXPECT_TRUE(pressa::kit::MessageLoop::RunUntil([&] { return received.size() == 3; }));
    }
    // The manager was destroyed before these checks; the first two reports name the records in
    // order, and the third is the end, with 0 and 1.
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].wParam, reinterpret_cast<WPARAM>(items[0].get()));
    EXPECT_EQ(received[1].wParam, reinterpret_cast<WPARAM>(items[1].get()));
    EXPECT_EQ(received[2].wParam, 0u);
    EXPECT_EQ(received[2].lParam, 1);
    DestroyWindow(window);
}

}  // namespace
