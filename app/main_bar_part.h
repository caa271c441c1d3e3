#pragma once
// The handlers of the main window's caption and bottom bars, as the main window holds them.
// The bars are built elsewhere and plugged in through MainWindowSetup; a main window without
// a caption handler finishes its start-up by itself.
#include <functional>
#include <memory>

#include "ui/part_ctrl.h"

class SDlgMain;

namespace pressa::app {

class IMainBarPart : public ISCtrlPartHandler {
public:
    using ISCtrlPartHandler::ISCtrlPartHandler;
    ~IMainBarPart() override = default;

    // Set once the window must close without its question (the updater was started).
    virtual bool CloseWithoutAsking() const { return false; }
};

using MainBarFactory = std::function<std::unique_ptr<IMainBarPart>(SDlgMain* host, SCtrlPart* part)>;

}  // namespace pressa::app
