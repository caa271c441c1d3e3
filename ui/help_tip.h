#pragma once
// A help button of a page's option panel: its tip shows in the page's own tooltip window (when
// the page has one and its host a tooltip manager), else in the host's default one.
namespace SOUI {
class IToolTip;
class SWindow;
}  // namespace SOUI
class SDlgBaseWnd;

namespace pressa::ui {

// `text` is translated (context "text"). A missing button does nothing.
void SetHelpTip(SDlgBaseWnd* host, SOUI::SWindow* button, SOUI::IToolTip* tooltip, const wchar_t* text);

}  // namespace pressa::ui
