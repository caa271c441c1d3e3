#include "app/program_ui.h"

#include "app/window_ops.h"
#include "services/global_setting.h"
#include "ui/control_registration.h"
#include "ui/named_ids.h"

namespace pressa::app {

namespace {

constexpr wchar_t kMainWindowClass[] = L"MainClsLsPicCompressor";

// The translation tables among the resources, installed; the program's texts stay in their
// own language until one is chosen.
void InstallTranslations(SOUI::SApplication& app) {
    pugi::xml_document doc;
    if (!app.LoadXmlDocument(doc, L"en", L"LANG")) return;
    SOUI::SAutoRefPtr<SOUI::STranslator> table;
    table.Attach(new SOUI::STranslator);
    if (table->Load(doc.child("language"))) app.GetTranslator().InstallTranslator(table);
}

}  // namespace

ProgramUi::ProgramUi(SOUI::HostKind host, const std::string& resources) : resources_(resources) {
    app_ = std::make_unique<SOUI::SApplication>(nullptr, nullptr, kMainWindowClass, host);
    // The web engine is not started here: the first web page starts it.
    pressa::ui::RegisterControls(*app_);
    InstallKitWindowOps();
    if (!resources_.empty()) {
        systemResources_.Attach(new SOUI::SResProviderFiles);
        if (systemResources_->Init(resources_)) app_->SetSystemResProvider(systemResources_);
        pressa::ui::RegisterNamedIds(*app_);
        programResources_.Attach(new SOUI::SResProviderFiles);
        if (programResources_->Init(resources_)) app_->AddResProvider(programResources_, L"uidef:xml_init");
    }
    InstallTranslations(*app_);
    GlobalSetting::Instance().Load();
    LoadGlobalUiDefs(uiDefs_, resources_);
}

ProgramUi::~ProgramUi() {
    ReleaseGlobalUiDefs(uiDefs_);
    if (programResources_) app_->RemoveResProvider(programResources_);
    app_.reset();
}

}  // namespace pressa::app
