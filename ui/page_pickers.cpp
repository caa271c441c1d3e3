/*
 * Wraps the file chooser for a page's add buttons. PickFolder and PickFiles set the chooser's
 * options and filters and share Pick, which appends the chosen paths. PickFilesInFolders expands
 * the chosen folders into the files below them. Each returns S_OK or kPickCancelled.
 */
#include "ui/page_pickers.h"

#include "services/folder_scan.h"
#include "ui/file_sel.h"

namespace pressa::ui {

namespace {

// The chooser of both pickers; the chosen paths are appended.
HRESULT Pick(HWND owner, DWORD options, const pressa::services::FileTypeFilter* types, int count,
             std::vector<std::wstring>& paths) {
    CDlgFileSel picker;
    picker.options = options;
    picker.displayNameForm = SIGDN_FILESYSPATH;
    // A null type list adds no filters, whatever the count.
    for (int i = 0; types && i < count; ++i) picker.AddFileType(types[i].name, types[i].pattern);
    int answer = picker.DoModal(owner);
    // Any answer other than kChosen, including a failure to show, is reported as cancelled and
    // leaves paths untouched.
    if (answer != CDlgFileSel::kChosen) return kPickCancelled;
    paths.insert(paths.end(), picker.results.begin(), picker.results.end());
    return S_OK;
}

}  // namespace

HRESULT PickFolder(HWND owner, std::vector<std::wstring>& paths) {
    return Pick(owner,
                FOS_NOCHANGEDIR | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_ALLOWMULTISELECT | FOS_FILEMUSTEXIST,
                nullptr, 0, paths);
}

HRESULT PickFiles(HWND owner, const pressa::services::FileTypeFilter* types, int count,
                  std::vector<std::wstring>& paths) {
    static const pressa::services::FileTypeFilter kAllFiles{L"All File Suport(*.*)", L"*.*"};
    // A null list or a count of zero or less falls back to the single all-files filter.
    if (!types || count <= 0) types = &kAllFiles, count = 1;
    return Pick(owner, FOS_NOCHANGEDIR | FOS_FORCEFILESYSTEM | FOS_ALLOWMULTISELECT | FOS_FILEMUSTEXIST, types, count,
                paths);
}

HRESULT PickFilesInFolders(HWND owner, std::vector<std::wstring>& files) {
    std::vector<std::wstring> folders;
    const HRESULT answer = PickFolder(owner, folders);
    // On a cancel folders stays empty, so nothing is collected and kPickCancelled is passed on.
    for (const std::wstring& folder : folders) CollectFilesRecursive(folder.c_str(), files);
    return answer;
}

}  // namespace pressa::ui
