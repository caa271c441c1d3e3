#pragma once
// The list adapter of a page whose rows are the files of its list, one row per file, in the
// order they were added: the row count, the column names and a copy of a row's file. The
// row buttons keep their rows with CRowButtons. Interface thread only.
#include <algorithm>
#include <cstddef>

#include "platform/kit/window.h"
#include "services/text.h"
#include "ui/mc_adapter_base.h"
#include "ui/row_buttons.h"
#include "ui/row_cells.h"

namespace pressa::ui {

// List: Count() and GetAt(position), which answers a copy of the file at that position.
template <class List>
class CFileListAdapterT : public SMcAdapterBaseEx {
public:
    int getCount() override { return fileList ? static_cast<int>(fileList->Count()) : 0; }
    SOUI::SStringW GetColumnName(int column) const override { return ::FormatWString(L"col%d", column); }
    bool OnSelAdding(int) override { return false; }
    // The rows keep the order the files were added in.
    bool MoveItems(int, SelList&) override { return false; }

    List* fileList = nullptr;  // not owned

protected:
    // Makes the row's controls from the template the first time the row panel is drawn, and
    // answers a copy of the row's file (an empty one without a list).
    auto BeginRow(int position, SOUI::SWindow* row, pugi::xml_node xmlTemplate) {
        if (row->GetChildrenCount() == 0) row->InitFromXml(xmlTemplate);
        using Item = decltype(fileList->GetAt(0));
        return fileList ? fileList->GetAt(static_cast<size_t>(std::max(position, 0))) : Item{};
    }

    // A cell read from the file: its text and tip, "loading..." while the file is being read
    // (its text is empty until then).
    static void ShowReadCell(SOUI::SWindow* cell, const std::wstring& text) {
        SetTextAndTip(cell, text.empty() ? SOUI::SStringW(L"loading...") : SOUI::SStringW(text));
    }

    CRowButtons rowButtons_;
};

}  // namespace pressa::ui
