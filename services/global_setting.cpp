/*
 * Resolves the data folder from the environment and derives the config, desktop and app-data paths
 * from it. GlobalSetting is a lazily built singleton bound to config.ini; Load and Save read and
 * write the PUBLIC section, and EnsureDataFolders creates the data folder and tightens its mode.
 */
#include "services/global_setting.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/os/special_folders.h"
#include "services/paths.h"
#include "services/text.h"

using pressa::services::DataFolderError;

namespace {

// The data folder without its trailing '/'.
std::string DataFolderOs() {
    // An empty PRESSA_DATA_DIR counts as unset and falls back to the user data folder.
    const char* over = std::getenv("PRESSA_DATA_DIR");
    std::string dir;
    if (over && *over) {
        if (over[0] != '/') throw DataFolderError("PRESSA_DATA_DIR must be an absolute path");
        dir = over;
    } else {
        std::string base = pressa::os::UserDataFolder();
        if (base.empty())
            throw DataFolderError("the data folder cannot be named: neither XDG_DATA_HOME nor a home folder is set");
        dir = base + "/Pressa";
    }
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (dir == "/") throw DataFolderError("the data folder cannot be the root folder");
    return dir;
}

}  // namespace

// When the config path throws, the static in Instance stays unbuilt and the next call tries again.
GlobalSetting::GlobalSetting() { SetFile(GetConfigIniPath()); }

GlobalSetting& GlobalSetting::Instance() {
    static GlobalSetting instance;
    return instance;
}

void GlobalSetting::Load() {
    section = L"PUBLIC";
    doubleclickfile = GetInt(L"doubleclickfile", doubleclickfile);
    doneOpenFile = GetBool(L"doneOpenFile", 1) != 0;
    doneCreatDir = GetBool(L"doneCreatDir", 1) != 0;
    haveFileRelation = GetBool(L"haveFileRelation", 0) != 0;
    // Any stored value other than 0 or 1, say 7, becomes 1.
    if (doubleclickfile != 0 && doubleclickfile != 1) doubleclickfile = 1;
    // Unlike the other flags, videoHw defaults to its current value, not a fixed one.
    videoHw = GetBool(L"videoHw", videoHw ? 1 : 0) != 0;
}

bool GlobalSetting::Save() {
    section = L"PUBLIC";
    // Every key is tried, in this order, even after one has failed.
    bool ok = WriteBool(L"doneOpenFile", doneOpenFile);
    ok = WriteBool(L"doneCreatDir", doneCreatDir) && ok;
    ok = WriteInt(L"doubleclickfile", doubleclickfile) && ok;
    ok = WriteBool(L"haveFileRelation", haveFileRelation) && ok;
    return WriteBool(L"videoHw", videoHw) && ok;
}

std::wstring GetCommonAppDataFolder() {
    std::string base = pressa::os::UserDataFolder();
    if (base.empty()) throw DataFolderError("the user data folder cannot be named: no home folder is set");
    // A base of "/" is kept as is rather than given a second slash.
    return PathFromOs(base == "/" ? base : base + "/");
}

SOUI::SStringW GetSpecialFolderCommonAppData() {
    std::wstring dir = GetCommonAppDataFolder();
    if (dir.size() > 1) dir.pop_back();
    return dir;
}

SOUI::SStringW GetDesktopFolder() { return PathFromOs(pressa::os::DesktopFolder()); }

SOUI::SStringW GetDataFolder() { return PathFromOs(DataFolderOs() + "/"); }

SOUI::SStringW GetConfigIniPath() { return PathFromOs(DataFolderOs() + "/config.ini"); }

std::wstring CSrvProduct::GetConfigIniPath() { return ::GetConfigIniPath(); }

void EnsureDataFolders() {
    std::string dir = DataFolderOs();
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) {
        // The folder is absolute and not "/", so a slash is always found; a parent at the root
        // (slash 0) needs no creating.
        size_t slash = dir.rfind('/');
        if (slash > 0) CreateFolderPath(PathFromOs(dir.substr(0, slash)));
        // EEXIST is tolerated, as another process may have made the folder meanwhile; the stat
        // after it fills st for the checks below.
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
            throw DataFolderError("the data folder " + dir + " cannot be created: " + std::strerror(errno));
        if (::stat(dir.c_str(), &st) != 0)
            throw DataFolderError("the data folder " + dir + " cannot be read: " + std::strerror(errno));
    }
    if (!S_ISDIR(st.st_mode)) throw DataFolderError("the data folder " + dir + " is not a folder");
    // Settings, work files and the instance lock are the user's own: a folder of ours that
    // others may write into is closed to them.
    if (st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) ::chmod(dir.c_str(), 0700);
}

std::wstring ToLowerCopy(std::wstring text) {
    for (auto& c : text)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return text;
}
