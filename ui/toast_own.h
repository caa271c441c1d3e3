#pragma once
// The program's toast: a small dark box with an optional icon and one line per text, shown
// for one second over the top window of the modal stack without taking the focus (the timing
// and the fading are the toast base's). One instance serves the whole process.
#include <vector>

#include "ui/toast.h"

class SDlgToastOwn : public SDlgToastBase {
public:
    explicit SDlgToastOwn(const wchar_t* layout = L"LAYOUT:dlg_toast_own");

    // Makes the native window as start-up does: no owner, no size, initialised and hidden.
    bool CreateHidden();

    // Shows the text (none for an empty text) with the icon skin (none for an empty name)
    // for one second; a showing still on screen starts over with the new content. Callers
    // pass translated texts.
    void Show(const SOUI::SStringW& text, const SOUI::SStringW& skin);

    // Fills the box for the showing that starts: the icon, one text per line, the size of
    // the content, and the place centred over the top window of the modal stack.
    void BuildLines();
    void UpdateContent() override { BuildLines(); }

    const std::vector<SOUI::SStringW>& GetLines() const { return lines_; }
    const std::vector<SOUI::SWindow*>& GetLineElements() const { return lineElements_; }

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

private:
    SOUI::SStringW skinName_;
    std::vector<SOUI::SStringW> lines_;
    std::vector<SOUI::SWindow*> lineElements_;  // children of textBox_
    SOUI::SWindow* textBox_ = nullptr;          // "toast_wnd_tip"
    SOUI::SWindow* icon_ = nullptr;             // "toast_img_tip"
};

// The process's toast, made (without a window) on the first call and kept to the end.
SDlgToastOwn* GetToastOwn();
