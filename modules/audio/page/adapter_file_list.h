#pragma once
// CAdapterFileList: the rows of the audio page's list view, one per file of the audio list.
// It fills a row from a copy of its item (name, sizes, duration, state with its icon, text and
// progress, the three row buttons), turns the row buttons into calls on the click listener,
// and lets the business layer change one file's fields by its key.
#include <cstdint>
#include <string>

#include "modules/audio/ca_file_list.h"
#include "modules/audio/page/list_item_click_listener.h"
#include "platform/kit/tool_tip.h"
#include "ui/file_list_adapter.h"

class SMgrTooltip;

class CAdapterFileList : public pressa::ui::CFileListAdapterT<CaFileList> {
public:
    // Button states of a row's start button.
    enum ButtonState : int32_t { kButtonStart = 1, kButtonCancel = 0, kButtonRerun = -1 };

    void getView(int position, SOUI::SWindow* pItem, pugi::xml_node xmlTemplate) override;

    // False when the key is not listed; the rows redraw when the state changed.
    bool SetItemState(const std::wstring& key, int32_t state);
    // The rows redraw when a previous, different text was replaced.
    void SetItemResult(const std::wstring& key, const SOUI::SStringW& text);
    void SetItemOutputPath(const std::wstring& key, const std::wstring& path);
    // The rows redraw.
    void SetItemError(const std::wstring& key, int32_t code, const std::wstring& text);

    // The row buttons' clicks; each answers whether the click was handled.
    bool OnStartClick(int row);
    bool OnOpenDirClick(int row);
    bool OnRemoveClick(int row);

    IListItemClickListener* listener = nullptr;  // not owned
    SOUI::IToolTip* tooltip = nullptr;           // not owned: the page's tip for the file names
    SMgrTooltip* tooltipManager = nullptr;       // not owned: the host window's

private:
    void ApplyState(SOUI::SWindow* row, const CaAudioItem& item);
};
