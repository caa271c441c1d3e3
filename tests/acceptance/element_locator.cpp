// Where an element of a module page lies in the program's main window, for a test that clicks
// it on the real program with xdotool: the main window is built the program's way, with the
// program's own pages, on the headless host at the size the real window has, and the page is
// shown; the centre of its visible element of that name is printed as "x y" in window
// coordinates.
//   acceptance_element_locator WIDTH HEIGHT MODULE_ID NAME
// PRESSA_DATA_DIR names a data folder of its own (the pages read their settings from it).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/dlg_main.h"
#include "app/part_bottom.h"
#include "app/part_caption.h"
#include "app/program_pages.h"
#include "app/program_ui.h"
#include "platform/kit/layout_size.h"
#include "platform/kit/native.h"
#include "platform/kit/testing/test_driver.h"
#include "services/text.h"

namespace {

// The first element of that name that is shown, depth first.
SOUI::SWindow* FindShown(SOUI::SWindow* root, const SOUI::SStringW& name) {
    if (root->GetName() == name && root->IsVisible(TRUE)) return root;
    for (SOUI::SWindow* child : root->GetChildren())
        if (SOUI::SWindow* found = FindShown(child, name)) return found;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: acceptance_element_locator WIDTH HEIGHT MODULE_ID NAME\n");
        return 2;
    }
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]), module = std::atoi(argv[3]);
    const SOUI::SStringW name = Utf8ToWString(argv[4]).c_str();
    const char* source = std::getenv("PRESSA_SOURCE_DIR");
    if (!source || width <= 0 || height <= 0) {
        std::fprintf(stderr, "acceptance_element_locator: needs PRESSA_SOURCE_DIR and a size\n");
        return 2;
    }
    SOUI::SLayoutSize::setDefUnit(SOUI::SLayoutSize::dp);
    pressa::kit::SetHeadlessScreen(1920, 1080);
    pressa::kit::SetHeadlessDpi(96);
    int rc = 1;
    {
        pressa::app::ProgramUi ui(SOUI::HostKind::Headless, std::string(source) + "/resources");
        pressa::app::MainWindowSetup setup;
        setup.pages = pressa::app::ProgramPages();
        setup.caption = SPartCaption::Factory();
        setup.bottom = SPartBottom::Factory();
        SDlgMain::Configure(std::move(setup));
        SDlgMain* main = SDlgMain::GetInstance();
        if (main) {
            pressa::kit::TestDriver::RunUntilIdle();
            main->SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
            main->SwitchModule(module, 0);
            pressa::kit::TestDriver::RunUntilIdle();
            main->UpdateLayoutNow();
            if (SOUI::SWindow* element = FindShown(main->GetRoot(), name)) {
                const SOUI::CPoint centre = element->GetWindowRect().CenterPoint();
                std::printf("%d %d\n", static_cast<int>(centre.x), static_cast<int>(centre.y));
                rc = 0;
            } else {
                std::fprintf(stderr, "acceptance_element_locator: no shown element %s on page %d\n", argv[4], module);
            }
        }
        SDlgMain::DeleteInstance();
        pressa::kit::TestDriver::RunUntilIdle();
    }
    return rc;
}
