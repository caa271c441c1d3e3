// The mission manager over document records, with gated fake missions: the manager marks a
// record queued, resets a dropped one, never runs a record that is not free and gives each
// returned one its finish state.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>

#include "modules/document/doc_info_item.h"
#include "modules/document/doc_mission_manager.h"
#include "tests/modules/mission/fake_sink.h"
#include "tests/modules/mission/gated_mission.h"

using pressa::mission::FinishState;
using pressa::mission::IMissionT;
using pressa::test::FakeMessageSink;
using pressa::test::Script;

namespace {

struct DocMissionBase : IMissionT<CDocInfoItem> {
    explicit DocMissionBase(CDocInfoItem*) {}
};
using DocMission = pressa::test::GatedMission<CDocInfoItem, DocMissionBase, CDocInfoItem::RunState::Done>;

class DocFactory : public CPOfficeMissionCreateFactory {
public:
    IMissionT<CDocInfoItem>* CreateMission(CDocInfoItem* record) override {
        // The manager marks the record queued before it asks for the mission.
        EXPECT_EQ(record->runState.load(), CDocInfoItem::RunState::Running);
        EXPECT_EQ(record->runPhase.load(), CDocInfoItem::RunPhase::Started);
        return new DocMission(record, &scripts[record], &live);
    }
    std::map<CDocInfoItem*, Script> scripts;
    std::atomic<int> live{0};
};

// Gives a record back the way the list does once no worker holds it.
struct FreeAndRelease {
    void operator()(CDocInfoItem* record) const {
        record->free = true;
        record->Release();
    }
};
using Record = std::unique_ptr<CDocInfoItem, FreeAndRelease>;
Record MakeRecord(const wchar_t* name) { return Record(new CDocInfoItem(std::wstring(L"/nonexistent/") + name)); }

TEST(DocumentMissionManagerTest, QueuesRunsAndResetsDocumentRecords) {
    // The records outlive the manager.
    Record ok = MakeRecord(L"ok.docx"), failed = MakeRecord(L"failed.docx"), dropped = MakeRecord(L"dropped.docx"),
           notFree = MakeRecord(L"not-free.docx");
    failed->resultCode = 9;
    failed->errorText = L"from an earlier run";
    notFree->free = false;
    FakeMessageSink sink;
    DocFactory factory;
    factory.scripts[ok.get()].gateOpen = false;
    factory.scripts[failed.get()].failText = L"压缩失败";
    {
        COfficeMissionManager manager(&factory, &sink);
        for (CDocInfoItem* record : {ok.get(), notFree.get(), failed.get(), dropped.get()}) manager.AddMission(record);
        EXPECT_EQ(failed->resultCode, 0);
        EXPECT_EQ(failed->errorText, L"");

        dropped->progress = 40;
        dropped->resultSizeText = L"1.0 KB";
        manager.RemoveMission(dropped.get());
        EXPECT_EQ(dropped->runState.load(), CDocInfoItem::RunState::Idle);
        EXPECT_EQ(dropped->runPhase.load(), CDocInfoItem::RunPhase::NotStarted);
        EXPECT_EQ(dropped->progress, 0);
        EXPECT_EQ(dropped->resultSizeText, L"--");
        EXPECT_EQ(dropped->finishState, FinishState::NotFinished);

        factory.scripts[ok.get()].Open();
        auto first = sink.Next();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->wParam, reinterpret_cast<WPARAM>(ok.get()));
        auto second = sink.Next();
        ASSERT_TRUE(second);
        EXPECT_EQ(second->wParam, reinterpret_cast<WPARAM>(failed.get()));
        EXPECT_TRUE(manager.HasMission(notFree.get()));  // a record that is not free never runs
        manager.StopAll();
        auto end = sink.Next();
        ASSERT_TRUE(end);
        EXPECT_EQ(end->lParam, 1);
        EXPECT_EQ(notFree->runState.load(), CDocInfoItem::RunState::Idle);
    }
    EXPECT_EQ(ok->finishState, FinishState::Succeeded);
    EXPECT_EQ(failed->finishState, FinishState::Failed);
    EXPECT_EQ(factory.live.load(), 0);
}

}  // namespace
