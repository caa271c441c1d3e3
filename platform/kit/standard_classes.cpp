/*
 * Registers the kit's built-in element classes and skin classes with an application, one template
 * call per class type. Each class is known by the XML name its class macro declares: for example,
 * SSliderBar is "sliderbar" and SStatic is "text".
 */
#include "platform/kit/standard_classes.h"

#include "platform/kit/app.h"
#include "platform/kit/combobox.h"
#include "platform/kit/controls.h"
#include "platform/kit/edit.h"
#include "platform/kit/header.h"
#include "platform/kit/listbox.h"
#include "platform/kit/listview.h"
#include "platform/kit/menu.h"

namespace SOUI {

void RegisterStandardClasses(SApplication& app) {
    app.RegisterWindowClass<SWindow>();
    app.RegisterWindowClass<SPanel>();
    app.RegisterWindowClass<SScrollView>();
    app.RegisterWindowClass<SStatic>();
    app.RegisterWindowClass<SLink>();
    app.RegisterWindowClass<SButton>();
    app.RegisterWindowClass<SImageButton>();
    app.RegisterWindowClass<SImageWnd>();
    app.RegisterWindowClass<SIconWnd>();
    app.RegisterWindowClass<SCheckBox>();
    app.RegisterWindowClass<SRadioBox>();
    app.RegisterWindowClass<SProgress>();
    app.RegisterWindowClass<SSliderBar>();
    app.RegisterWindowClass<STabPage>();
    app.RegisterWindowClass<STabCtrl>();
    app.RegisterWindowClass<SCaption>();
    app.RegisterWindowClass<SGifPlayer>();
    app.RegisterWindowClass<SRichEdit>();
    app.RegisterWindowClass<SEdit>();
    app.RegisterWindowClass<SListBox>();
    app.RegisterWindowClass<SComboBox>();
    app.RegisterWindowClass<SHeaderCtrl>();
    app.RegisterWindowClass<SListView>();
    app.RegisterWindowClass<SMCListView>();
    app.RegisterWindowClass<SMenuExItem>();
    app.RegisterWindowClass<SMenuExSep>();
    // Skin classes are registered separately from element classes. Their names are "imglst",
    // "imgframe", "colorrect", "scrollbar" and "gif", and LoadSkins takes the skin class from the
    // element name.
    app.RegisterSkinClass<SSkinImgList>();
    app.RegisterSkinClass<SSkinImgFrame>();
    app.RegisterSkinClass<SSkinColorRect>();
    app.RegisterSkinClass<SSkinScrollbar>();
    app.RegisterSkinClass<SSkinGif>();
}

}  // namespace SOUI
