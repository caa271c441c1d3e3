#pragma once
// Module page 1, the image page, hosted by the main window's page manager on its part
// control "part_image". It takes files in (drops, the add buttons through the business
// layer, and the loader the loading dialog runs), lists them through its list adapter,
// forwards its buttons and options to the business layer CiBllMain, and shows the total
// progress of a run.
#include <atomic>
#include <functional>

#include "modules/image/page/image_page_hooks.h"
#include "modules/image/page/img_list_item_click_listener.h"
#include "modules/image/page/part_image_ui.h"
#include "ui/total_progress.h"

class STooltip;

class SPartMoudleImageController : public SPartMoudleImageUi, public IImgListItemClickListener, public IImagePageHooks {
public:
    // The part control's layout is "layout:part_image_compress"; a part whose layout has not
    // been given is loaded with it here.
    SPartMoudleImageController(SDlgBaseWnd* hostWnd, SCtrlPart* partCtrl);
    ~SPartMoudleImageController() override;

    // ---- the page in the main window ----
    void OnInitDialog(UINT msg, WPARAM wParam, LPARAM lParam) override;
    bool OnActivate(int moduleId, LPARAM arg) override;
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    HWND GetHostHwnd() override { return hostHwnd_.load(); }

    // ---- the list, its header and its total line ----
    // Drop area and header after the loader added files.
    void RefreshListState() override;
    // The business layer changed the rows: the list view re-reads them, the counters follow.
    void NotifyListChanged() override;
    void RowRemoved(int row) override;
    void ShowEmptyList() override;
    // The total progress line from the list: average, finished and taking part.
    void UpdateProgress();
    // The header's count and the total line, from the rows as they are now.
    void RefreshCounters();
    pressa::ui::TotalProgressView TotalProgressView() const;

    // ---- a row's buttons ----
    void OnItemOpenDir(int row) override;
    bool OnItemRemove(int row) override;
    RowButtonMode OnItemStart(int row, const std::wstring& sourcePath, RowButtonMode mode) override;

    // ---- a run, closing and switching: the business layer answers ----
    void SetConvertButtonText(const SOUI::SStringW& text) override;
    bool CanClose() override;
    bool IsBusy() const override;
    bool ConfirmSwitch(const std::wstring& targetTitle) override;
    void AllowClose() override { readyToClose = true; }

    // What the tutorial links open: the program's online layer installs it (the tutorial's
    // address is one of the online inputs); without one the links do nothing.
    static void SetHelpLinkOpener(std::function<void()> opener);

protected:
    // Asks the host to refresh the total line.
    void OnProgressTick() override;

    // ---- intake, on the loader thread ----
    pressa::ui::IntakeResult TakePath(const std::wstring& path) override;
    bool HasRows() const override;

    void OnHelpLink();
    void SubscribeButtons();
    // The toolbar's tutorial hint shows only while every button fits beside it.
    void KeepToolbarWhole();
    void SetHelpTips();
    // Drop area shown and panel disabled exactly while the list is empty.
    void ShowListState();

    // Read by the loader thread: the owner of the analysis and of the messages it posts.
    std::atomic<HWND> hostHwnd_{nullptr};
    // Tooltip windows delete themselves with their window: they are reached through their
    // handles, which stay invalid once the window is gone.
    STooltip* rowTooltip_ = nullptr;
    STooltip* helpTooltip_ = nullptr;
    HWND rowTooltipHwnd_ = nullptr;
    HWND helpTooltipHwnd_ = nullptr;
    bool buttonsSubscribed_ = false;
};
