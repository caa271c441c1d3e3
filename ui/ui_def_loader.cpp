/*
 * Loads the kit's global definitions: each SSouiResourceLoader reads one XML resource through its
 * own file provider and hands the root element of its kind to the style, theme-style or skin pool,
 * or to the application's named colours or strings. The record keeps the loaders alive; releasing
 * them runs each destructor, which takes its provider back out of the application.
 */
#include "ui/ui_def_loader.h"

#include "platform/kit/skin.h"
#include "platform/kit/strconv.h"
#include "platform/kit/style.h"
#include "ui/host_base.h"

using SOUI::SStringW;

SSouiResourceLoader::~SSouiResourceLoader() {
    SOUI::SApplication* app = SOUI::SApplication::getSingletonPtr();
    // Nothing to remove when no load created a provider or the application is already gone.
    if (provider_ && app) app->RemoveResProvider(provider_);
}

bool SSouiResourceLoader::Load(const std::string& module, const SStringW& resRef) {
    SOUI::SApplication* app = SOUI::SApplication::getSingletonPtr();
    if (!app) return false;
    if (!provider_) {
        provider_.Attach(new SOUI::SResProviderFiles);
        app->AddResProvider(provider_);
    }
    // Init runs on every load with the given module, not only when the provider is made.
    provider_->Init(module);
    SStringW type, name;
    if (!SOUI::SplitResId(resRef, type, name)) return false;
    pugi::xml_document doc;
    if (!app->LoadXmlDocument(doc, name, type)) return false;
    switch (kind_) {
        case Kind::Style:
            SOUI::SStylePoolMgr::getSingleton().GetGlobalPool()->Init(doc.child("style"));
            break;
        case Kind::ThemeStyle:
            SOUI::SStylePoolMgr::getSingleton().GetGlobalPool()->InitTheme(
                doc.child("themeStyle"), theme_.empty() ? pressa::ui::ThemeName() : theme_);
            break;
        case Kind::Skin:
            SOUI::SSkinPoolMgr::getSingleton().GetGlobalPool()->LoadSkins(doc.child("skin"));
            break;
        case Kind::Color:
            app->LoadNamedColors(doc.child("color"));
            break;
        case Kind::String:
            app->LoadNamedStrings(doc.child("string"));
            break;
    }
    return true;
}

void LoadGlobalUiDefs(GlobalUiDefLoaders& loaders, const std::string& module) {
    using Kind = SSouiResourceLoader::Kind;
    // The string loader is never created here, so its slot stays null.
    loaders.skin.Attach(new SSouiResourceLoader(Kind::Skin));
    loaders.style.Attach(new SSouiResourceLoader(Kind::Style));
    loaders.color.Attach(new SSouiResourceLoader(Kind::Color));
    loaders.themeStyle.Attach(new SSouiResourceLoader(Kind::ThemeStyle));
    loaders.skin->Load(module, L"UIDEFGLOBAL:global_skin");
    loaders.style->Load(module, L"UIDEFGLOBAL:global_style");
    loaders.color->Load(module, L"UIDEFGLOBAL:global_color");
    loaders.themeStyle->Load(module, L"UIDEFGLOBAL:global_theme_style");
}

// Assigning null drops each reference; the string slot is already null.
void ReleaseGlobalUiDefs(GlobalUiDefLoaders& loaders) {
    loaders.skin = nullptr;
    loaders.style = nullptr;
    loaders.themeStyle = nullptr;
    loaders.string = nullptr;
    loaders.color = nullptr;
}
