// The audio task manager's choosers: the open-files dialog and the folder picker of the audio
// page.
#include "modules/audio/ca_task_manager.h"
#include "services/global_setting.h"
#include "ui/compress_part.h"
#include "ui/page_pickers.h"

// Builds the "All Support" filter by joining each accepted extension as "*.ext;" and lowercasing
// the result, so mp3 and WAV give "*.mp3;*.wav;". The answer is true when paths holds any entry
// after the dialog.
bool CaTaskManager::AddFiles(HWND owner, std::vector<std::wstring>& paths) {
    std::wstring all;
    for (const std::wstring& ext : acceptedExts) all += L"*." + ext + L";";
    const pressa::services::FileTypeFilter types[] = {
        {L"All Support", ToLowerCopy(all)},
        {L"MP3", L"*.mp3"},
        {L"WAV", L"*.wav"},
        {L"WMA", L"*.wma"},
        {L"AC3", L"*.ac3"},
        {L"FLAC", L"*.flac"},
    };
    pressa::ui::PickFiles(owner, types, static_cast<int>(std::size(types)), paths);
    return !paths.empty();
}

// Any answer but S_OK gives false, a cancelled picker included. The files found are not added
// here; they are posted to the audio module for loading.
bool CaTaskManager::AddFolder(HWND owner) {
    std::vector<std::wstring> found;
    if (pressa::ui::PickFilesInFolders(owner, found) != S_OK) return false;
    pressa::ui::PostLoadFiles(owner, std::move(found), pressa::ui::ModuleId::Audio);
    return true;
}
