#pragma once
// The rows of the failure-list dialog: a title row per failure reason, then a row per path
// under it. Title rows are built from the template child "itemtitle" (icon "img_header",
// text "text_header"), path rows from "itemtext" (text "edit_txt"); the template's
// "titleHeight" and "textHeight" give their heights. Texts too wide for their row are
// shortened in the middle; the row's tooltip holds the whole text.
#include <string>
#include <vector>

#include "platform/kit/adapter.h"
#include "platform/kit/layout_size.h"

class LVAdapterErrorResultData : public SOUI::SAdapterBase {
public:
    enum class RowKind { Title = 0, Path = 1 };
    struct Row {
        RowKind kind = RowKind::Title;
        std::wstring text;
        bool operator==(const Row&) const = default;
    };

    int getCount() override { return static_cast<int>(rows_.size()); }
    void getView(int position, SOUI::SWindow* pItem, pugi::xml_node xmlTemplate) override;
    using SOUI::SAdapterBase::getItemViewType;
    int getItemViewType(int position, DWORD dwState) override;
    int getViewTypeCount() override { return 2; }
    SIZE getViewDesiredSize(int position, SOUI::SWindow* pItem, int wid, int hei) override;
    void InitByTemplate(pugi::xml_node xmlTemplate) override;

    void SetRows(std::vector<Row> rows) { rows_ = std::move(rows); }
    const std::vector<Row>& GetRows() const { return rows_; }
    void SetExportIcons(bool on) { exportIcons_ = on; }
    bool GetExportIcons() const { return exportIcons_; }

private:
    // The row's text, shortened to its element's present width.
    void FitText(SOUI::SWindow* textWnd);

    SOUI::SLayoutSize titleHeight_{34.f, SOUI::SLayoutSize::dp};
    SOUI::SLayoutSize textHeight_{26.f, SOUI::SLayoutSize::dp};
    std::vector<Row> rows_;
    bool exportIcons_ = false;
};
