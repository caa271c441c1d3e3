#pragma once
// Skins hold their size at 100 %; the program's controls draw them at the window's scale.
#include "platform/kit/skin.h"

namespace pressa::ui {

// The skin's natural size at `scale` percent; 0 by 0 without a skin.
inline SOUI::CSize ScaledSkinSize(const SOUI::ISkinObj* skin, int scale) {
    if (!skin) return SOUI::CSize();
    SOUI::CSize s = skin->GetSkinSize();
    return SOUI::CSize(s.cx * scale / 100, s.cy * scale / 100);
}

}  // namespace pressa::ui
