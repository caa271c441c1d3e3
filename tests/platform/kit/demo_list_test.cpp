// The second demo window on the headless host: every control is there and paints, and the
// 10,000-row list shows its rows under the header.
#include "tests/platform/kit/demo_list_adapter.h"
#include "tests/platform/kit/kit_fixture.h"

#include "platform/kit/combobox.h"
#include "platform/kit/edit.h"

using namespace SOUI;
using pressa::kit::TestDriver;

namespace {

class DemoList : public pressa::test::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        pressa::test::LoadDemo(*app_);
        host_ = std::make_unique<SHostWnd>(L"LAYOUT:demo_list");
        ASSERT_NE(host_->Create(nullptr), nullptr);
        lv_ = host_->FindChildByName2<SMCListView>(L"lv_files");
        ASSERT_NE(lv_, nullptr);
        adapter_ = new pressa::test::DemoListAdapter(10000);
        ASSERT_TRUE(lv_->SetAdapter(adapter_));
        host_->UpdateLayoutNow();
    }
    void TearDown() override {
        host_.reset();
        if (adapter_) adapter_->Release();
        KitTest::TearDown();
    }
    std::unique_ptr<SHostWnd> host_;
    SMCListView* lv_ = nullptr;
    pressa::test::DemoListAdapter* adapter_ = nullptr;
};

TEST_F(DemoList, EveryControlIsThereAndPaints) {
    ASSERT_NE(host_->FindChildByName2<SEdit>(L"edit_name"), nullptr);
    auto* cbx = host_->FindChildByName2<SComboBox>(L"cbx_format");
    ASSERT_NE(cbx, nullptr);
    EXPECT_EQ(cbx->GetWindowText(), L"jpg");
    auto* lb = host_->FindChildByName2<SListBox>(L"lb_modes");
    ASSERT_NE(lb, nullptr);
    EXPECT_EQ(lb->GetCount(), 4);
    EXPECT_EQ(lv_->GetHeaderCtrl()->GetItemCount(), 3);

    SAutoRefPtr<IBitmap> bmp;
    bmp.Attach(host_->RenderToBitmap());
    if (const char* out = std::getenv("PRESSA_DEMO_SNAPSHOT")) host_->Snapshot(out);
    // The cue text of the empty edit, the combo box's text, the selected mode, the header
    // and the rows all leave ink.
    auto inked = [&](const wchar_t* name) {
        return pressa::test::DarkPixels(bmp, host_->FindChildByName(name)->GetWindowRect(), 0xB0);
    };
    EXPECT_GT(inked(L"edit_name"), 5);
    EXPECT_GT(inked(L"cbx_format"), 5);
    EXPECT_GT(inked(L"hdr_files"), 20);
    CRect sel = lb->GetItemRect(0);
    EXPECT_TRUE(pressa::test::ColorNear(bmp->GetPixel(sel.left + 3, sel.top + 3), 0xFF017FFF));
    CRect row = lv_->GetItemRect(3);
    EXPECT_GT(pressa::test::DarkPixels(bmp, row, 0xB0), 20);
    EXPECT_EQ(lv_->GetItemPanel(3)->FindChildByName(L"txt_name")->GetWindowText(), L"图片_00003.jpg");

    // Rows scrolled far down paint the same way.
    lv_->SetScrollPos(true, 9000 * 33);
    bmp.Attach(host_->RenderToBitmap());
    int first = lv_->GetFirstVisibleItem();
    EXPECT_GE(first, 8990);
    EXPECT_GT(pressa::test::DarkPixels(bmp, lv_->GetItemRect(first + 1), 0xB0), 20);
    EXPECT_LE(lv_->GetShownCount() + lv_->GetRecycledCount(), 20);
}

}  // namespace
