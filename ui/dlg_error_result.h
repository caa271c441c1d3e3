#pragma once
// The failure-list dialog: every file that failed to import or to be processed, grouped by
// reason, each reason's paths numbered from 1. Modes: import (0), export (1), and export
// whose confirm button opens the output folder (any other value; the callers pass 2). An
// empty button text takes the mode's default ("确定", or "前往导出文件夹"). DoModal answers 1
// for the confirm button (or Enter), 2 for the close button (or Escape), 100 when the modal
// stack closed it.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ui/dlg_base.h"
#include "ui/error_result_adapter.h"

class SDlgErrorResult : public SDlgBase {
public:
    using FailureMap = std::map<std::wstring, std::vector<std::wstring>>;
    enum class Mode { Import = 0, Export = 1, ExportWithFolder = 2 };
    static constexpr int kResultOk = 1;
    static constexpr int kResultClose = 2;

    SDlgErrorResult(int mode, std::wstring message, FailureMap failures, std::wstring buttonText,
                    std::wstring captionText);
    ~SDlgErrorResult() override;

    // What the feedback button opens, over the dialog's window (the feedback web page; set
    // by the program at start-up). Without one the button does nothing.
    static void SetFeedbackOpener(std::function<void(HWND owner)> opener);

    Mode GetMode() const { return mode_; }
    // The rows the list shows, in order.
    const std::vector<LVAdapterErrorResultData::Row>& GetRows() const { return adapter_->GetRows(); }
    // The rows of a failure map: per reason a title row, then "N. path" per path.
    static std::vector<LVAdapterErrorResultData::Row> BuildRows(const FailureMap& failures);

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;
    BOOL _HandleEvent(SOUI::EventArgs* pEvt) override;

protected:
    void OnInitDialog();

    std::wstring message_;
    std::wstring buttonText_;
    FailureMap failures_;
    SOUI::SAutoRefPtr<LVAdapterErrorResultData> adapter_;
    Mode mode_;
    std::wstring captionText_;
};
