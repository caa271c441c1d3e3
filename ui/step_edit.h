#pragma once
// A number edit with up and down buttons over a range. Typing keeps the number inside the
// range (the edit shows the bound, the caret at its end); a step leaving the range changes
// nothing. Every accepted number goes to the store callback, and the buttons follow the
// number: up while below the maximum, down while above the floor the page asks for.
#include <functional>

#include "platform/kit/event.h"
#include "platform/kit/window.h"
#include "services/settings_table.h"

namespace pressa::ui {

// The three windows, by name.
struct StepEditNames {
    const wchar_t* edit;
    const wchar_t* up;
    const wchar_t* down;
};

// Whether the down button stays enabled while the number is at the range's minimum (a step
// down from there changes nothing either way).
enum class DownAtMinimum { Disabled, Enabled };

class CStepEdit {
public:
    // Finds a window of the page by name (null when the layout has none).
    using Finder = std::function<SOUI::SWindow*(const wchar_t*)>;
    using Store = std::function<void(int)>;

    CStepEdit(Finder find, StepEditNames names, services::SettingRange range, Store store,
              DownAtMinimum downAtMinimum = DownAtMinimum::Disabled);
    CStepEdit(const CStepEdit&) = delete;
    CStepEdit& operator=(const CStepEdit&) = delete;

    const StepEditNames& Names() const { return names_; }
    const services::SettingRange& Range() const { return range_; }
    // Whether `w` is one of its three windows.
    bool Owns(const SOUI::SWindow* w) const;

    // Subscribes the edit's changes and the buttons' clicks (call once).
    void Subscribe();
    // Shows `value` without storing it, then enables the buttons from it: down while above 0.
    void Show(int value);
    // Enables the buttons from the number the edit holds, the way Show does.
    void EnableButtonsFromText();
    // The edit's number plus `step`: inside the range it is shown and stored; outside it only
    // the buttons change. False when nothing was stored.
    bool Step(int step);

private:
    bool OnChange(SOUI::EventArgs* e);
    bool OnUp(SOUI::EventArgs* e);
    bool OnDown(SOUI::EventArgs* e);
    void EnableButtons(int value, int downFloor) const;
    int DownFloor() const;
    int TextValue() const;

    Finder find_;
    StepEditNames names_;
    services::SettingRange range_;
    Store store_;
    DownAtMinimum downAtMinimum_;
};

}  // namespace pressa::ui
