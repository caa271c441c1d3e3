// The audio task manager's choosers: the open-files dialog and the folder picker of the audio
// page.
#include <algorithm>

#include "modules/audio/ca_task_manager.h"
#include "modules/audio/page/audio_page_hooks.h"
#include "modules/audio/page/ca_bll_main.h"
#include "modules/audio/page/part_module_audio_ui.h"
#include "services/folder_scan.h"
#include "services/global_setting.h"
#include "ui/compress_part.h"
#include "ui/file_sel.h"

bool CaTaskManager::AddFiles(HWND owner, std::vector<std::wstring>& paths) {
    CDlgFileSel dialog;
    dialog.options |= FOS_ALLOWMULTISELECT | FOS_FILEMUSTEXIST;
    std::wstring all;
    for (const std::wstring& ext : acceptedExts) all += L"*." + ext + L";";
    dialog.AddFileType(L"All Support", ToLowerCopy(all))
        .AddFileType(L"MP3", L"*.mp3")
        .AddFileType(L"WAV", L"*.wav")
        .AddFileType(L"WMA", L"*.wma")
        .AddFileType(L"AC3", L"*.ac3")
        .AddFileType(L"FLAC", L"*.flac");
    if (dialog.DoModal(owner) == CDlgFileSel::kChosen)
        paths.insert(paths.end(), dialog.results.begin(), dialog.results.end());
    return !paths.empty();
}

bool CaTaskManager::AddFolder(HWND owner) {
    CDlgFileSel dialog;
    dialog.options |= FOS_PICKFOLDERS | FOS_ALLOWMULTISELECT | FOS_FILEMUSTEXIST;
    if (dialog.DoModal(owner) != CDlgFileSel::kChosen || dialog.results.empty()) return false;
    std::vector<std::wstring> found;
    for (const std::wstring& folder : dialog.results) CollectFilesRecursive(folder.c_str(), found);
    pressa::ui::PostLoadFiles(owner, std::move(found), pressa::ui::ModuleId::Audio);
    return true;
}
