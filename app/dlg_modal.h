#pragma once
// SDlgMoDal: the translucent waiting window over the main window while a module page does
// something that must not be disturbed (stopping its workers before the window may close).
// It only shows its layout; the main window shows, hides and moves it.
#include "ui/dlg_base_wnd.h"

class SDlgMoDal : public SDlgBaseWnd {
public:
    SDlgMoDal() : SDlgBaseWnd(L"LAYOUT:XML_MODALDLG") {}
};
