#pragma once
// The global UI definitions: skins, styles, colours and theme styles that every window
// shares, loaded into the kit's pools once during start-up from the program's resources
// ("UIDEFGLOBAL:global_skin", "global_style", "global_color", "global_theme_style").
#include <cstdint>
#include <string>

#include "platform/kit/app.h"

// Loads one global UI definition resource into its kit pool. The first load adds a provider
// of the program's own resources to the application's chain; the loader takes it out again
// when its last reference goes.
class SSouiResourceLoader : public SOUI::TObjRefImpl<SOUI::IObjRef> {
public:
    // What a loader loads, and the root element it takes from its resource.
    enum class Kind : std::int32_t { Style = 0, ThemeStyle = 1, Skin = 2, Color = 3, String = 4 };

    explicit SSouiResourceLoader(Kind kind) : kind_(kind) {}
    ~SSouiResourceLoader() override;

    // module: the folder of the program's own resources (where its executable keeps them).
    // resRef: "TYPE:name". False when the reference has no ':' or the document does not
    // load; true when it was handed to its pool.
    bool Load(const std::string& module, const SOUI::SStringW& resRef);

    Kind GetKind() const { return kind_; }
    // The theme whose block a theme-style loader takes: the process-wide theme unless set.
    void SetTheme(const SOUI::SStringW& theme) { theme_ = theme; }

private:
    Kind kind_;
    SOUI::SAutoRefPtr<SOUI::SResProviderFiles> provider_;
    SOUI::SStringW theme_;
};

// What start-up keeps for the whole run. The string slot stays empty.
struct GlobalUiDefLoaders {
    SOUI::SAutoRefPtr<SSouiResourceLoader> skin;
    SOUI::SAutoRefPtr<SSouiResourceLoader> style;
    SOUI::SAutoRefPtr<SSouiResourceLoader> themeStyle;
    SOUI::SAutoRefPtr<SSouiResourceLoader> string;
    SOUI::SAutoRefPtr<SSouiResourceLoader> color;
};

// Creates the loaders and loads the four resources; a failed load leaves its pool without
// those entries and the next one runs.
void LoadGlobalUiDefs(GlobalUiDefLoaders& loaders, const std::string& module);
// Drops the record's references (after the message loop has ended).
void ReleaseGlobalUiDefs(GlobalUiDefLoaders& loaders);
