// Part controls: their layouts by "src", and the host messages the window base offers them in
// order until a handler marks one handled.
#include "tests/ui/ui_fixture.h"

using namespace pressa::test;

namespace {

// Three parts stacked top to bottom. part_c loads page_one through src when the host is created,
// and cap is used by the class-name test.
const char* kHostLayout = R"(<SOUI name="host_parts" width="600" height="400"><root>
    <part name="part_a" pos="0,0,-0,@100"/>
    <part name="part_b" pos="0,100,-0,@100"/>
    <part name="part_c" pos="0,200,-0,-0" src="LAYOUT:page_one"/>
    <captionex name="cap" pos="0,0,@10,@10"/></root></SOUI>)";

// Recorder appends "name:event" lines to a shared log. Consume marks the message handled only
// while consume is true, so one flag decides whether the walk stops at this part.
class Recorder : public ISCtrlPartHandler {
public:
    Recorder(SDlgBaseWnd* host, SCtrlPart* part, std::string name, std::vector<std::string>* log)
        : ISCtrlPartHandler(host, part), name_(std::move(name)), log_(log) {}
    void OnInitDialog(UINT msg, WPARAM, LPARAM) override { Log("init:" + std::to_string(msg)); }
    void OnCommand(UINT code, UINT id, LPARAM) override {
        Log("cmd:" + std::to_string(code) + "," + std::to_string(id));
        Consume();
    }
    LRESULT OnMessage(UINT msg, WPARAM wp, LPARAM) override {
        // The offset from WM_USER is logged, so WM_USER+5 with wparam 9 logs "msg:5,9".
        Log("msg:" + std::to_string(msg - WM_USER) + "," + std::to_string(wp));
        Consume();
        return 7;
    }
    void OnCopyData(WPARAM, LPARAM lp) override {
        Log("copy:" + std::to_string(reinterpret_cast<COPYDATASTRUCT*>(lp)->dwData));
        Consume();
    }
    void OnTimer(UINT_PTR id) override {
        Log("timer:" + std::to_string(id));
        // Without consume, the base OnTimer runs; the test expects the message to go on to the
        // next part.
        if (consume) partCtrl_->SetMsgHandled(TRUE);
        else ISCtrlPartHandler::OnTimer(id);
    }
    bool consume = false;

private:
    void Log(const std::string& what) { log_->push_back(name_ + ":" + what); }
    void Consume() {
        if (consume) partCtrl_->SetMsgHandled(TRUE);
    }
    std::string name_;
    std::vector<std::string>* log_;
};

class PartTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // page_one has three top-level children, with deep nested inside one_c. part_bottom is
        // registered under the LAYOUTGLOBAL type to test src with another type.
        AddLayouts(
            {{"LAYOUT:host_parts", kHostLayout},
             {"LAYOUT:page_one",
              R"(<include><text name="one_a" pos="0,0,@10,@10"/><text name="one_b" pos="10,0,@10,@10"/>
                       <window name="one_c" pos="20,0,@50,@50"><text name="deep" pos="0,0,@5,@5"/></window></include>)"},
             {"LAYOUT:page_two", R"(<include><text name="two_a" pos="0,0,@10,@10"/></include>)"},
             {"LAYOUT:part_gif_compress", R"(<include><text name="gif_page" pos="0,0,@10,@10"/></include>)"},
             {"LAYOUTGLOBAL:part_bottom", R"(<include><text name="bottom_page" pos="0,0,@10,@10"/></include>)"}});
        host_ = std::make_unique<SDlgBaseWnd>(L"LAYOUT:host_parts");
        ASSERT_NE(host_->Create(nullptr, 0, 0, 0, 0), nullptr);
        // Each part is looked up typed. The next loop asserts that every lookup found it, so the
        // tests may index parts_ freely.
        for (const wchar_t* n : {L"part_a", L"part_b", L"part_c"})
            parts_.push_back(host_->FindChildByName2<SCtrlPart>(n));
        for (SCtrlPart* p : parts_) ASSERT_NE(p, nullptr);
    }
    void TearDown() override {
        host_.reset();
        UiTest::TearDown();
    }
    std::unique_ptr<SDlgBaseWnd> host_;
    std::vector<SCtrlPart*> parts_;
};

// AttachPartHandler adds the part to the host's list, sets its handler, loads the given layout
// into the handler and calls OnInitDialog with WM_INITDIALOG.
TEST_F(PartTest, AttachingAHandlerJoinsThePartListLoadsItsLayoutAndInitialises) {
    std::vector<std::string> log;
    Recorder a(host_.get(), parts_[0], "a", &log);
    AttachPartHandler(host_.get(), parts_[0], &a, L"LAYOUTGLOBAL:part_bottom");
    EXPECT_EQ(host_->GetPartWnds(), std::vector<SOUI::SWindow*>{parts_[0]});
    EXPECT_EQ(parts_[0]->GetHandler(), &a);
    EXPECT_NE(a.FindChildByName(L"bottom_page"), nullptr);
    EXPECT_EQ(log, std::vector<std::string>{"a:init:" + std::to_string(WM_INITDIALOG)});
}

TEST_F(PartTest, HostMessagesReachThePartsInOrderUntilOneIsHandled) {
    std::vector<std::string> log;
    Recorder a(host_.get(), parts_[0], "a", &log), b(host_.get(), parts_[1], "b", &log),
        c(host_.get(), parts_[2], "c", &log);
    // The parts are registered a, b, c, and the host offers messages in this order.
    for (auto [part, handler] : {std::pair{parts_[0], &a}, {parts_[1], &b}, {parts_[2], &c}}) {
        host_->AddPartWnd(part);
        part->SetHandler(handler);
    }
    COPYDATASTRUCT cds;
    cds.dwData = 42;
    struct Case {
        const char* what;
        UINT msg;
        WPARAM wp;
        LPARAM lp;
        bool bConsumes;
        std::vector<std::string> expect;
    };
    // Only b's consume flag changes, so a consuming case logs a and b but never c. MAKEWPARAM(5,1)
    // puts the id 5 in the low word and the code 1 in the high word, hence "cmd:1,5".
    const Case cases[] = {
        {"application message to every page", WM_USER + 5, 9, 0, false, {"a:msg:5,9", "b:msg:5,9", "c:msg:5,9"}},
        {"a handler that marks it handled stops the walk", WM_USER + 5, 9, 0, true, {"a:msg:5,9", "b:msg:5,9"}},
        {"command split into code and id",
         WM_COMMAND,
         MAKEWPARAM(5, 1),
         0,
         false,
         {"a:cmd:1,5", "b:cmd:1,5", "c:cmd:1,5"}},
        {"timers are left to others by default", WM_TIMER, 77, 0, false, {"a:timer:77", "b:timer:77", "c:timer:77"}},
        {"a timer taken", WM_TIMER, 77, 0, true, {"a:timer:77", "b:timer:77"}},
        {"copy data", WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), true, {"a:copy:42", "b:copy:42"}},
        {"messages below WM_USER are not offered", WM_USER - 1, 0, 0, false, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        log.clear();
        b.consume = k.bConsumes;
        // OnMessage returns 7, yet the host still answers 0.
        EXPECT_EQ(::SendMessage(host_->m_hWnd, k.msg, k.wp, k.lp), 0) << "the host answers 0 whatever a part returned";
        EXPECT_EQ(log, k.expect);
    }
    // A part without a handler passes everything on.
    log.clear();
    b.consume = true;
    // With no handler, part_b is skipped, and its consume flag no longer matters.
    parts_[1]->SetHandler(nullptr);
    ::SendMessage(host_->m_hWnd, WM_USER + 1, 0, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"a:msg:1,0", "c:msg:1,0"}));

    host_->RemovePartWnd(parts_[0]);
    // The second removal finds nothing to remove, so the list keeps parts b and c.
    host_->RemovePartWnd(parts_[0]);  // not in the list any more: nothing changes
    EXPECT_EQ(host_->GetPartWnds(), (std::vector<SOUI::SWindow*>{parts_[1], parts_[2]}));
}

// The type prefix is matched regardless of case, a bare name means LAYOUT, and an unknown layout
// leaves the part with no children.
TEST_F(PartTest, SrcNamesALayoutByTypeAndName) {
    struct Case {
        const wchar_t* src;
        const wchar_t* child;  // an element the layout holds; null: none
    };
    const Case cases[] = {
        {L"LAYOUT:page_two", L"two_a"},
        {L"layout:page_two", L"two_a"},
        {L"part_gif_compress", L"gif_page"},  // no type: a LAYOUT
        {L"LAYOUTGLOBAL:part_bottom", L"bottom_page"},
        {L"LAYOUT:no_such_page", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SOUI::S_CW2A(c.src));
        SCtrlPart* part = parts_[0];
        part->SetAttribute(L"src", c.src);
        EXPECT_EQ(part->GetSrc(), c.src);
        // Each layout here has a single top-level element, so a count of 1 also shows the previous
        // case's elements are gone.
        EXPECT_EQ(part->GetChildrenCount(), c.child ? 1 : 0);
        if (c.child) {
            EXPECT_NE(part->FindChildByName(c.child), nullptr);
        }
    }
    // An empty value loads nothing and destroys nothing.
    parts_[0]->SetAttribute(L"src", L"LAYOUT:page_two");
    // An empty src leaves the page_two element loaded before it in place.
    parts_[0]->SetAttribute(L"src", L"");
    EXPECT_NE(parts_[0]->FindChildByName(L"two_a"), nullptr);
}

TEST_F(PartTest, SettingSrcAgainReplacesEveryElementOfTheOldLayout) {
    SCtrlPart* part = parts_[2];
    // page_one's three top-level elements. Their handles, and that of the nested deep, are
    // recorded before the reload.
    ASSERT_EQ(part->GetChildrenCount(), 3);
    std::vector<SOUI::SWND> old;
    for (const wchar_t* n : {L"one_a", L"one_b", L"one_c", L"deep"}) old.push_back(part->FindChildByName(n)->GetSwnd());
    part->SetAttribute(L"src", L"LAYOUT:page_two");
    EXPECT_EQ(part->GetChildrenCount(), 1);
    EXPECT_NE(part->FindChildByName(L"two_a"), nullptr);
    // A null window for an old handle means that element was destroyed, nested ones included.
    for (SOUI::SWND s : old) EXPECT_EQ(SOUI::SWindow::GetWindowFromSwnd(s), nullptr) << "destroyed, not left behind";
}

TEST_F(PartTest, HandlersFindTheirElementsAtAnyDepth) {
    std::vector<std::string> log;
    Recorder c(host_.get(), parts_[2], "c", &log);
    // A handler's lookups search every depth below its own part, so deep inside one_c is found.
    EXPECT_EQ(c.FindChildByName(L"deep"), host_->FindChildByName(L"deep"));
    EXPECT_EQ(c.FindWindowByName(L"deep"), host_->FindChildByName(L"deep"));
    EXPECT_EQ(c.FindChildByName(L"part_a"), nullptr) << "only below its own part";
    EXPECT_EQ(c.FindWindowByName(L"nothing"), nullptr);
}

TEST_F(PartTest, ClassNamesAnswerForTheirKitBases) {
    SCtrlPart* part = parts_[0];
    auto* cap = host_->FindChildByName(L"cap");
    // A part answers for its own class and for each kit base: captionex, caption and window.
    for (const wchar_t* n : {L"part", L"captionex", L"caption", L"window"})
        EXPECT_TRUE(part->IsClass(n)) << SOUI::S_CW2A(n);
    for (const wchar_t* n : {L"captionex", L"caption", L"window"}) EXPECT_TRUE(cap->IsClass(n)) << SOUI::S_CW2A(n);
    // captionex is a base of part, but not the other way round.
    EXPECT_FALSE(cap->IsClass(L"part"));
    EXPECT_STREQ(part->GetObjectClass(), L"part");
}

}  // namespace
