#pragma once
// The process-wide record of open modal dialogs. It names the owner of every new dialog,
// keeps the program's top-level windows disabled while any dialog is open, and closes the
// dialogs opened above a dialog that ends. Interface thread only.
#include <vector>

#include "platform/kit/message.h"

// What the stack can hold: a dialog that can be closed from outside.
class IDlgRecall {
public:
    // Ends the dialog as closed by the stack; answers 100.
    virtual int CloseDlg() = 0;
    // The dialog's window; null when it has none of its own (the file picker).
    virtual HWND GetDlgHwnd() = 0;

protected:
    virtual ~IDlgRecall() = default;
};

class CDlgModalStack {
public:
    static constexpr int kPushed = 101;
    static constexpr int kPopped = 100;

    static CDlgModalStack& GetInstance();

    // Appends a dialog (a null one is not appended) and disables the owner windows while the
    // stack holds any dialog. Answers 101.
    int Push(IDlgRecall* dlg);
    // Takes the dialog and everything above it off the stack, closes those above it that
    // still have a window, and enables the owner windows when the stack is empty. A dialog
    // that is not on the stack changes nothing. Answers 100.
    int Pop(IDlgRecall* dlg);
    // The owner for a new dialog: the topmost dialog window that is visible and not
    // minimised, else the last such owner window, else the desktop window.
    HWND GetTopWindow() const;
    // Registers a top-level window once; it is disabled at once when a dialog is open.
    void AddOwnerWindow(HWND hWnd);

    // Closes every dialog, top first; each answers 100.
    void CloseAll();
    bool Contains(const IDlgRecall* dlg) const;
    // True when the window is that of a dialog on the stack.
    bool IsDialogWindow(HWND hWnd) const;
    int GetDialogCount() const { return static_cast<int>(dialogs_.size()); }
    const std::vector<HWND>& GetOwnerWindows() const { return owners_; }

private:
    CDlgModalStack() = default;
    void EnableOwners(bool enable) const;

    std::vector<IDlgRecall*> dialogs_;  // bottom first; not owned
    std::vector<HWND> owners_;          // registration order
};
