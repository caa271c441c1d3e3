/*
 * Runs a page's per-path check over a batch on the loader thread and counts each answer. It files
 * refused paths in the part's failures and posts messages to the main window. Progress is kept on
 * the part: loading is 1 during the walk, currentIndex advances per path, and cancel is polled
 * before each path.
 */
#include "ui/file_intake.h"

#include "services/app_messages.h"

namespace pressa::ui {

namespace {

int& CountOf(IntakeCounts& counts, IntakeAnswer answer) {
    switch (answer) {
        case IntakeAnswer::Taken:
            return counts.taken;
        case IntakeAnswer::Unsupported:
            return counts.unsupported;
        case IntakeAnswer::Duplicate:
            return counts.duplicate;
        case IntakeAnswer::Unreadable:
            return counts.unreadable;
        case IntakeAnswer::NoInfo:
            break;
    }
    // NoInfo and any value outside the switch are counted as noInfo.
    return counts.noInfo;
}

}  // namespace

IntakeCounts RunIntake(ILoadingFilePart& part, const std::vector<std::wstring>& paths, HWND mainWnd, ModuleId moduleId,
                       const IntakePage& page) {
    part.failures.clear();
    part.currentIndex = 0;
    part.loading = 1;
    IntakeCounts counts;
    for (size_t i = 0; i < paths.size(); ++i) {
        if (part.cancel.load() != 0) break;
        const std::wstring& path = paths[i];
        if (!path.empty()) {
            const IntakeResult result = page.take(path);
            ++CountOf(counts, result.answer);
            if (result.answer != IntakeAnswer::Taken) part.AddPath(result.reason, path);
            else if (page.announces()) ::PostMessage(mainWnd, WM_FILE_ADDED, 0, 0);
        }
        // Advances for empty paths too; with three paths and a cancel seen before the third, it
        // ends at 2.
        part.currentIndex = static_cast<int>(i + 1);
    }
    ::PostMessage(mainWnd, WM_IMPORT_FAILURES, reinterpret_cast<WPARAM>(&part.failures),
                  page.hasRows() ? static_cast<int>(moduleId) : kNoModuleListed);
    part.loading = 0;
    return counts;
}

}  // namespace pressa::ui
