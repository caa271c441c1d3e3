/*
 * Holds the two registration tables as function-local statics built on the first call.
 * RegisterControls registers them in order, with the web engine started between the two groups.
 * Each window row takes its XML name from the class's GetClassName. It registers through a
 * template that passes false, so an existing factory is kept.
 */
#include "ui/control_registration.h"

#include "platform/kit/gif_player.h"
#include "platform/kit/skin.h"
#include "ui/chat_edit.h"
#include "ui/combobox_ex.h"
#include "ui/ctrl_header_ctrl.h"
#include "ui/edit_ex.h"
#include "ui/header_ctrl_ex.h"
#include "ui/icon_ex.h"
#include "ui/image_wnd_ex.h"
#include "ui/listbox_ex.h"
#include "ui/mc_listview_ex.h"
#include "ui/part_ctrl.h"
#include "ui/stars_rating.h"
#include "ui/switch_control.h"
#include "ui/wke_webkit.h"

namespace pressa::ui {
namespace {

using SOUI::SApplication;

template <class T>
bool Window(SApplication& app) {
    return app.RegisterWindowClass<T>(false);
}
template <class T>
bool Skin(SApplication& app) {
    return app.RegisterSkinClass<T>(false);
}

template <class T>
ControlRegistration WindowRow(const wchar_t* base) {
    // Every row built here is of kind SOUI::Window; the one skin row is written out by hand with
    // SOUI::Skin and Skin<T>.
    return {T::GetClassName(), base, SOUI::Window, &Window<T>};
}

}  // namespace

const std::vector<ControlRegistration>& ControlsBeforeWebEngine() {
    // Built once, on the first call; later calls answer the same vector.
    static const std::vector<ControlRegistration> rows = {
        WindowRow<SMCListViewEx>(L"div"),  WindowRow<SHeaderCtrlEx>(L"header"),   WindowRow<SCtrlPart>(L"captionex"),
        WindowRow<SCaptionEx>(L"caption"), WindowRow<SCtrlHeaderCtrl>(L"header"), WindowRow<SCtrlIConEx>(L"icon"),
    };
    return rows;
}

const std::vector<ControlRegistration>& ControlsAfterWebEngine() {
    // The same rule holds after the web engine: each row registers without replacing, so the table
    // order is the order of registration.
    static const std::vector<ControlRegistration> rows = {
        WindowRow<SWkeWebkit>(L"window"),
        WindowRow<SImageWndEx>(L"img"),
        WindowRow<SComboBoxEx>(L"combobase"),
        WindowRow<SListBoxEx>(L"listbox"),
        WindowRow<SOUI::SGifPlayer>(L"window"),
        {SOUI::SSkinGif::GetClassName(), L"skinani", SOUI::Skin, &Skin<SOUI::SSkinGif>},
        WindowRow<SWitchControl>(L"sliderbar"),
        WindowRow<SChatEdit>(L"richedit"),
        WindowRow<SCtrlEditEx>(L"edit"),
        WindowRow<SStarsRating>(L"window"),
    };
    return rows;
}

void RegisterControls(SApplication& app, const std::function<void()>& startWebEngine) {
    for (const ControlRegistration& row : ControlsBeforeWebEngine()) row.registerWith(app);
    // An empty function is skipped, and the two groups then register back to back.
    if (startWebEngine) startWebEngine();
    for (const ControlRegistration& row : ControlsAfterWebEngine()) row.registerWith(app);
}

}  // namespace pressa::ui
