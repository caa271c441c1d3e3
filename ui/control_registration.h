#pragma once
// The program's controls as the kit's object factory knows them: one row per XML name, in
// the order start-up registers them. The factory keeps names in lower case, so layouts may
// write them in any case; each class still answers its class test for the name as spelled
// here.
#include <functional>
#include <vector>

#include "platform/kit/app.h"

namespace pressa::ui {

struct ControlRegistration {
    const wchar_t* xmlName;   // as spelled in the table
    const wchar_t* baseName;  // the kit XML name of its base class
    SOUI::SObjectType kind;
    // Registers the factory, never replacing one that exists; answers whether it did.
    bool (*registerWith)(SOUI::SApplication& app);
};

// The rows registered before the web engine starts, then the rest.
const std::vector<ControlRegistration>& ControlsBeforeWebEngine();
const std::vector<ControlRegistration>& ControlsAfterWebEngine();

// Registers every row in table order; `startWebEngine` runs between the two groups (start-up
// initialises the web engine there). The results are not used: a name that already has a
// factory keeps it.
void RegisterControls(SOUI::SApplication& app, const std::function<void()>& startWebEngine = {});

}  // namespace pressa::ui
