/*
 * Looks a page text up in the running application's translator under context "text", or returns
 * the text unchanged when no application exists.
 */
#include "modules/image/page/page_text.h"

#include "platform/kit/app.h"

namespace pressa::image {

SOUI::SStringW Tr(const wchar_t* text) {
    SOUI::SApplication* app = SOUI::SApplication::getSingletonPtr();
    return app ? app->GetTranslator().tr(text, L"text") : SOUI::SStringW(text);
}

}  // namespace pressa::image
