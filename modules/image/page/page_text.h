#pragma once
// Texts of the image page and its business layer: the kit's translator, context "text".
#include "platform/kit/SString.h"

namespace pressa::image {

// The text in the current language (the text itself without an application or translation).
SOUI::SStringW Tr(const wchar_t* text);

}  // namespace pressa::image
