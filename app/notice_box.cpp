/*
 * Builds translated notice texts and shows them in a modal tip box over the top window.
 */
#include "app/notice_box.h"

#include "platform/kit/app.h"
#include "ui/tip_china.h"

using SOUI::SStringW;

namespace pressa::app {

namespace {

SStringW Tr(const wchar_t* text) { return SOUI::TR(text, L"text"); }

}  // namespace

SStringW FormatNotice(const wchar_t* format, const std::wstring& value) {
    SStringW out = Tr(format);
    // Only the first "%ls" is replaced; without one the translation is returned as it is.
    const size_t at = out.find(L"%ls");
    if (at != SStringW::npos) out.replace(at, 3, value);
    return out;
}

int ShowNotice(const std::vector<SStringW>& lines, const wchar_t* ok, const wchar_t* no) {
    SDlgTipChina tip(Tr(L"提示"), Tr(ok), no ? Tr(no) : SStringW());
    for (const SStringW& line : lines) tip.AddText(line);
    return static_cast<int>(tip.DoModalOnTop());
}

}  // namespace pressa::app
