#pragma once
// A host window with a file list ("lv", an "mclistviewex" under a "ctrlheader") on the
// headless host, the list controls known to the kit's factory by their XML names, and
// mouse input with the key flags a person would hold.
#include <memory>
#include <string>

#include "tests/ui/list_rows.h"
#include "tests/ui/ui_fixture.h"
#include "ui/ctrl_header_ctrl.h"
#include "ui/header_ctrl_ex.h"
#include "ui/mc_listview_ex.h"

namespace pressa::test {

inline void RegisterListControls(SOUI::SApplication& app) {
    app.RegisterWindowClass<SMCListViewEx>();
    app.RegisterWindowClass<SHeaderCtrlEx>();
    app.RegisterWindowClass<SCtrlHeaderCtrl>();
}

// The list's layout; `listAttrs` go on the "mclistviewex" element, `headerAttrs` on its
// header.
inline std::string ListLayout(const std::string& listAttrs, int width = 600, int height = 400,
                              const std::string& headerAttrs = R"(matchParent="1")") {
    return R"(<SOUI name="list_host" width=")" + std::to_string(width) + R"(" height=")" + std::to_string(height) +
           R"("><root colorBkgnd="#FFFFFF">
  <mclistviewex name="lv" pos="0,0,-0,-0" headerHeight="30" )" +
           listAttrs + R"(>
    <ctrlheader name="hdr" )" +
           headerAttrs + R"(>
      <items>
        <item width="300" weight="1">文件名称</item>
        <item width="120">原文件大小</item>
        <item width="160">状态</item>
      </items>
    </ctrlheader>
    <template itemHeight="30" colorSelected="#DCEBFF" colorHover="#F2F7FF">
      <window name="col0"><text name="txt_name" pos="8,0,-4,-0" dotted="1"/></window>
      <window name="col1"><text name="txt_size" pos="8,0,-4,-0"/></window>
      <window name="col2">
        <progress name="prog" pos="8,|-2,-60,@4"/>
        <text name="txt_state" pos="-56,0,-0,-0"/>
      </window>
    </template>
  </mclistviewex>
</root></SOUI>)";
}

class ListTest : public UiTest {
public:
    void SetUp() override {
        UiTest::SetUp();
        RegisterListControls(*app_);
    }
    void TearDown() override {
        if (host_) host_->DestroyWindow();
        host_.reset();
        if (adapter_) adapter_->Release();
        adapter_ = nullptr;
        UiTest::TearDown();
    }

    // Builds the host from ListLayout(listAttrs) and gives the list `rows` rows.
    void Open(int rows, const std::string& listAttrs = "", int width = 600, int height = 400,
              const std::string& headerAttrs = R"(matchParent="1")") {
        AddLayouts({{"LAYOUT:list_host", ListLayout(listAttrs, width, height, headerAttrs)}});
        host_ = std::make_unique<SOUI::SHostWnd>(L"LAYOUT:list_host");
        host_->Create(nullptr);
        host_->ShowWindow(SW_SHOWNORMAL);
        lv_ = host_->FindChildByName2<SMCListViewEx>(L"lv");
        ASSERT_NE(lv_, nullptr);
        adapter_ = new FileRows(rows);
        ASSERT_TRUE(lv_->SetAdapter(adapter_));
        host_->UpdateLayoutNow();
        lv_->SetClock([this] { return now_; });
    }

    // A point inside a row (in its first column).
    CPoint RowPoint(int row, int dy = 0) const {
        CRect rc = lv_->GetItemRect(row);
        return CPoint(rc.left + 60, rc.CenterPoint().y + dy);
    }
    // Below the last row, inside the list.
    CPoint BelowRows(int dy = 20) const {
        CRect rc = lv_->GetItemRect(adapter_->getCount() - 1);
        return CPoint(rc.left + 60, rc.bottom + dy);
    }
    void Press(CPoint pt, UINT keys = 0) { host_->OnNativeMouse(WM_LBUTTONDOWN, MK_LBUTTON | keys, pt); }
    void MoveHeld(CPoint pt, UINT keys = 0) { host_->OnNativeMouse(WM_MOUSEMOVE, MK_LBUTTON | keys, pt); }
    void Release(CPoint pt, UINT keys = 0) { host_->OnNativeMouse(WM_LBUTTONUP, keys, pt); }
    void ClickRow(int row, UINT keys = 0) {
        CPoint pt = RowPoint(row);
        host_->OnNativeMouse(WM_MOUSEMOVE, keys, pt);
        Press(pt, keys);
        Release(pt, keys);
    }
    std::vector<int> Sel() const { return adapter_->GetSelList().Rows(); }
    // Rows shown checked after the next paint.
    std::vector<int> CheckedRows() {
        SOUI::IBitmap* bmp = host_->RenderToBitmap();
        bmp->Release();
        std::vector<int> rows;
        int first = lv_->GetFirstVisibleItem();
        for (int i = first; first >= 0 && i < first + lv_->GetShownCount(); ++i)
            if (lv_->GetItemPanel(i)->IsChecked()) rows.push_back(i);
        return rows;
    }

    std::unique_ptr<SOUI::SHostWnd> host_;
    SMCListViewEx* lv_ = nullptr;
    FileRows* adapter_ = nullptr;
    std::uint64_t now_ = 1'000;
};

}  // namespace pressa::test
