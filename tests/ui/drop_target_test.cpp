// The drop target of the pages' drop areas: the link effect for every drag, drag enter and
// leave passed on, the dropped paths (or none) handed over, and nothing after the handler left.
#include "ui/drop_target.h"

#include "tests/ui/ui_fixture.h"
#include "ui/window_helpers.h"

using namespace pressa::test;

namespace {

// Records each callback: a count per kind, whether the last drop came without a path list, and the
// last list received, which is kept from an earlier drop when none comes.
class Handler : public IFileDropHandler {
public:
    void OnDrop(const std::vector<std::wstring>* paths) override {
        ++drops;
        nullDrop = paths == nullptr;
        if (paths) dropped = *paths;
    }
    void OnDragEnter() override { ++enters; }
    void OnDragLeave() override { ++leaves; }
    int drops = 0, enters = 0, leaves = 0;
    bool nullDrop = false;
    std::vector<std::wstring> dropped;
};

class DropTargetTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        AddLayouts({{"LAYOUT:drop_host", R"(<SOUI name="drop_host" width="300" height="200"><root>
            <window name="area" pos="0,0,-0,-0"><text name="inner" pos="10,10,100,40">拖到这里</text></window>
          </root></SOUI>)"}});
        host_ = std::make_unique<SOUI::SHostWnd>(L"LAYOUT:drop_host");
        host_->Create(nullptr);
        host_->ShowWindow(SW_SHOWNORMAL);
        target_.Attach(new CDropTarget(&handler_));
        // The target handles drops for the area window, which contains the 'inner' text the drags
        // aim at.
        RegisterDropTargetTree(host_->FindChildByName(L"area"), target_);
    }
    void TearDown() override {
        host_->DestroyWindow();
        host_.reset();
        target_ = nullptr;
        UiTest::TearDown();
    }
    Handler handler_;
    SOUI::SAutoRefPtr<CDropTarget> target_;
    std::unique_ptr<SOUI::SHostWnd> host_;
};

TEST_F(DropTargetTest, EveryDragGetsTheLinkEffectAndTheDropHandsOverThePaths) {
    TestDriver d(host_.get());
    EXPECT_EQ(d.DropFiles(L"inner", {L"/a/动画.gif", L"/b"}), DROPEFFECT_LINK);
    EXPECT_EQ(handler_.enters, 1);
    EXPECT_EQ(handler_.drops, 1);
    EXPECT_EQ(handler_.dropped, (std::vector<std::wstring>{L"/a/动画.gif", L"/b"}));
    // The trailing false drags over the text and leaves without dropping, so only the leave count
    // moves.
    d.DropFiles(L"inner", {L"/c"}, false);
    EXPECT_EQ(handler_.leaves, 1);
    EXPECT_EQ(handler_.drops, 1);
}

TEST_F(DropTargetTest, DataWithoutAFileListReachesTheHandlerAsNone) {
    DWORD effect = 0;
    // There is no data object at all: the call returns S_FALSE, and the handler still gets its
    // OnDrop, with nullptr instead of a list.
    EXPECT_EQ(target_->Drop(nullptr, 0, POINTL{5, 6}, &effect), S_FALSE);
    EXPECT_TRUE(handler_.nullDrop);
    EXPECT_EQ(handler_.point.x, 5);
}

TEST_F(DropTargetTest, ADetachedTargetTellsNobody) {
    // With the handler removed, a full drag-and-drop reaches none of Handler's counters.
    target_->SetHandler(nullptr);
    TestDriver(host_.get()).DropFiles(L"inner", {L"/a"});
    EXPECT_EQ(handler_.drops, 0);
    EXPECT_EQ(handler_.enters, 0);
}

}  // namespace
