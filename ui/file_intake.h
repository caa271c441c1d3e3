#pragma once
// The loader thread's walk over the paths given to a page (ILoadingFilePart::LoadFiles): the
// page answers one question per path, the walk files the refused ones under their reasons,
// announces the taken ones and reports the end. The same for every page: an empty path is
// skipped, cancel is read before each path.
#include <functional>
#include <string>
#include <vector>

#include "ui/compress_part.h"

namespace pressa::ui {

// What a page answers for one path.
enum class IntakeAnswer {
    Taken,        // a row was added
    Unsupported,  // not a file of the page's kinds
    Duplicate,    // already listed
    Unreadable,   // gone, or its bytes cannot be read
    NoInfo,       // read, but what the page needs of it could not be worked out
};

// The reasons every page files its refused paths under, where it has no closer one.
inline constexpr wchar_t kReasonUnsupported[] = L"不支持该文件格式";
inline constexpr wchar_t kReasonDuplicate[] = L"已存在重复文件";

// The answer, and for a refusal the reason text the path is filed under.
struct IntakeResult {
    IntakeAnswer answer = IntakeAnswer::Taken;
    std::wstring reason;
};

// How many paths got each answer (empty paths and those after a cancel get none).
struct IntakeCounts {
    int taken = 0;
    int unsupported = 0;
    int duplicate = 0;
    int unreadable = 0;
    int noInfo = 0;
};

// The page's side of the walk, all called on the loader thread.
struct IntakePage {
    std::function<IntakeResult(const std::wstring& path)> take;
    // Whether a taken path is announced (WM_FILE_ADDED): the page has been shown.
    std::function<bool()> announces;
    // Whether the page's list holds rows once the walk has ended.
    std::function<bool()> hasRows;
};

// Empties the failures, sets loading, walks the paths while cancel is 0 (currentIndex counts
// the paths handled), then posts WM_IMPORT_FAILURES (&failures, `moduleId`, or kNoModuleListed
// when the list is empty) to `mainWnd` and clears loading.
IntakeCounts RunIntake(ILoadingFilePart& part, const std::vector<std::wstring>& paths, HWND mainWnd, ModuleId moduleId,
                       const IntakePage& page);

}  // namespace pressa::ui
