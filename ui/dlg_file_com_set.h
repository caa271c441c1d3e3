#pragma once
// The general settings: whether exported files go into a new sub-folder, and whether video
// encoding tries hardware encoders first. Confirming stores both in the global settings,
// writes the settings file, tells the main window that the output-folder rule may have
// changed (it hands that on to the current page) and confirms with a toast; a settings file
// that could not be written is reported instead. Closing stores nothing.
#include "ui/dlg_base.h"

namespace SOUI {
class SCheckBox;
}

class SDlgFileComSet : public SDlgBase {
public:
    static constexpr int kResultClose = 8;

    // mainWnd: the window that receives WM_OUTDIR_CHANGED. The content needs at least
    // minWidth x minHeight at 100 % (the main window passes 320 x 148).
    SDlgFileComSet(const wchar_t* layout, HWND mainWnd, int minWidth = 320, int minHeight = 148);
    ~SDlgFileComSet() override;

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;
    BOOL _HandleEvent(SOUI::EventArgs* pEvt) override;

    // The confirmation (the "确定" button).
    void OnOk();
    // Grows the window to the content's minimum at the current scale and centres it over
    // its parent (the mask over the owner).
    void FitWindow();

protected:
    void OnInitDialog();
    // The window WM_OUTDIR_CHANGED goes to.
    HWND NotifyTarget() const;
    void ReportSaveFailure();

    int minWidth_;
    int minHeight_;
    SOUI::SCheckBox* newDirCheck_ = nullptr;    // "check_done_creatNewDir"
    SOUI::SCheckBox* hardwareCheck_ = nullptr;  // "check_video_openHW"
    SOUI::SWindow* loading_ = nullptr;          // "gif_loading"
    HWND mainWnd_;
};
