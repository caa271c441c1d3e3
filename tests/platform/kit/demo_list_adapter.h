#pragma once
// The rows of the demo list window ("lv_files" of LAYOUT:demo_list): any number of made-up
// files with a name, a size and a progress. The kit's tests and its benchmark use it.
#include "platform/kit/controls.h"
#include "platform/kit/listview.h"

namespace pressa::test {

class DemoListAdapter : public SOUI::SMcAdapterBase {
public:
    explicit DemoListAdapter(int rows) : rows_(rows) {}
    int getCount() override { return rows_; }
    void getView(int position, SOUI::SWindow* pItem, pugi::xml_node xmlTemplate) override {
        if (pItem->GetChildrenCount() == 0) pItem->InitFromXml(xmlTemplate);
        SOUI::SStringW t;
        pItem->FindChildByName(L"txt_name")->SetWindowText(t.Format(L"图片_%05d.jpg", position));
        pItem->FindChildByName(L"txt_size")->SetWindowText(t.Format(L"%d KB", 100 + position % 900));
        int progress = position * 7 % 101;
        static_cast<SOUI::SProgress*>(pItem->FindChildByName(L"prog"))->SetValue(progress);
        pItem->FindChildByName(L"txt_state")->SetWindowText(t.Format(L"%d %%", progress));
        ++views_;
    }
    SOUI::SStringW GetColumnName(int iCol) const override {
        SOUI::SStringW n;
        return n.Format(L"col%d", iCol);
    }
    long long Views() const { return views_; }

private:
    int rows_;
    long long views_ = 0;
};

}  // namespace pressa::test
