#pragma once
// The window kit brought up the way the program starts it: the application on a host, the
// program's controls (the web engine is left for the first web page to start), the window
// operations of the single-instance pieces, the resources with the element-name table and
// their UI definition, the translation tables, the global settings and the global UI
// definitions. The program, its tools and its tests share it.
#include <memory>
#include <string>

#include "platform/kit/app.h"
#include "ui/ui_def_loader.h"

namespace pressa::app {

class ProgramUi {
public:
    // `resources`: the resource folder; empty leaves the application without resources.
    ProgramUi(SOUI::HostKind host, const std::string& resources);
    // Releases the global UI definitions before the application goes.
    ~ProgramUi();
    ProgramUi(const ProgramUi&) = delete;
    ProgramUi& operator=(const ProgramUi&) = delete;

    SOUI::SApplication& app() { return *app_; }
    const std::string& resources() const { return resources_; }

private:
    std::string resources_;
    std::unique_ptr<SOUI::SApplication> app_;
    SOUI::SAutoRefPtr<SOUI::SResProviderFiles> systemResources_;
    SOUI::SAutoRefPtr<SOUI::SResProviderFiles> programResources_;
    GlobalUiDefLoaders uiDefs_;
};

}  // namespace pressa::app
