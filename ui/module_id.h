#pragma once
// The module pages by the numbers that WM_LOAD_FILES carries and the page manager keeps.

namespace pressa::ui {

enum class ModuleId : int {
    Home = 0,  // no module page: the home page
    Image = 1,
    Video = 2,
    Audio = 3,
    Pdf = 4,
    Gif = 5,
    PowerPoint = 6,
    Word = 7,
    Excel = 8,
    // The Office page before its document type is known: no hint, no picker, every file refused.
    NoDocumentType = 9,
};

// What WM_IMPORT_FAILURES carries in lParam when the page's list is empty after the load.
inline constexpr int kNoModuleListed = -1;

// True for the eight module pages (not the home page, not a number out of range).
constexpr bool IsModulePage(ModuleId id) {
    return static_cast<int>(id) >= static_cast<int>(ModuleId::Image) &&
           static_cast<int>(id) <= static_cast<int>(ModuleId::Excel);
}

}  // namespace pressa::ui
