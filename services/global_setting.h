#pragma once
// The process-wide settings (config.ini, section "PUBLIC") and the program's folders.
//
// Data folder: $PRESSA_DATA_DIR when set, else $XDG_DATA_HOME/Pressa (by default
// ~/.local/share/Pressa), created with mode 0700. When no such folder can be named the
// functions below throw DataFolderError rather than answer a folder at the root.
#include <atomic>
#include <stdexcept>
#include <string>

#include "platform/kit/SString.h"
#include "services/ini.h"

namespace pressa::services {

// Name of the sub-folder every module adds to its output folder while doneCreatDir is set.
inline constexpr wchar_t kProductDisplayName[] = L"砾森图片压缩软件(联运版)";

class DataFolderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace pressa::services

class GlobalSetting : public CFileIni {
public:
    // Built on first use (on the global settings file, created when missing).
    static GlobalSetting& Instance();

    void Load();
    // Writes the five keys; false when any of them could not be written.
    bool Save();

    int doubleclickfile = 1;
    bool doneOpenFile = true;
    std::atomic<bool> doneCreatDir{true};  // read by worker threads
    bool haveFileRelation = false;
    std::atomic<bool> videoHw{true};  // read by worker threads

    GlobalSetting(const GlobalSetting&) = delete;
    GlobalSetting& operator=(const GlobalSetting&) = delete;
    ~GlobalSetting() override = default;

private:
    GlobalSetting();
};

// The per-user application data folder (the parent of the default data folder), with a
// trailing '/'. Throws DataFolderError when it cannot be named.
std::wstring GetCommonAppDataFolder();
// The same without the trailing '/'.
SOUI::SStringW GetSpecialFolderCommonAppData();
// The user's desktop folder without a trailing '/' (XDG user dirs, else the home folder);
// empty when no home folder can be named.
SOUI::SStringW GetDesktopFolder();
// The data folder, with a trailing '/'. Throws DataFolderError.
SOUI::SStringW GetDataFolder();
// The data folder + "config.ini". Throws DataFolderError.
SOUI::SStringW GetConfigIniPath();
// Creates the data folder (mode 0700) when it is missing. Throws DataFolderError when it
// cannot be named or made.
void EnsureDataFolders();
// A copy in which only A-Z are lowered.
std::wstring ToLowerCopy(std::wstring text);

class CSrvProduct {
public:
    static std::wstring GetConfigIniPath();
};
