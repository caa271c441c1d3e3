#pragma once
// What the image module's business layer needs of the image page: its host window, its list
// view and the few controls the business layer changes itself. The page implements it; tests
// of the business layer may hand in their own.
#include "platform/kit/SString.h"
#include "platform/kit/message.h"

class IImagePageHooks {
public:
    // The main window: owner of dialogs, target of the messages the business layer posts and
    // of the conversion results.
    virtual HWND GetHostHwnd() = 0;
    // The list view re-reads its rows.
    virtual void NotifyListChanged() = 0;
    virtual void SetConvertButtonText(const SOUI::SStringW& text) = 0;
    // The row went from the list: the selection stays with its files, and the row now at its
    // place (or the new last row) is scrolled into view.
    virtual void RowRemoved(int row) = 0;
    // The list became empty: the drop area shows and the option panel is disabled.
    virtual void ShowEmptyList() = 0;
    // A close that waited for the conversions may now end the program without asking again.
    virtual void AllowClose() = 0;

protected:
    ~IImagePageHooks() = default;
};
