/*
 * Works out where per-user files live, from the environment first and the account database second.
 * HomeFolder takes $HOME when it is absolute, else the home entry of the current user's account.
 * UserDataFolder and UserConfigFolder take their XDG variable, else a fixed folder under
 * HomeFolder. DesktopFolder reads XDG_DESKTOP_DIR from user-dirs.dirs in the config folder and
 * falls back to the home folder. Each answer has its trailing slashes removed, and an empty string
 * means no folder could be named.
 */
#include "platform/os/special_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string_view>
#include <vector>

namespace pressa::os {
namespace {

// Gives the variable only when it starts with '/', so an unset or relative value is empty and
// callers fall back. Trailing slashes are stripped, but a lone "/" is kept: "/home/u//" becomes
// "/home/u".
std::string AbsoluteEnv(const char* name) {
    const char* v = std::getenv(name);
    if (!v || v[0] != '/') return {};
    std::string s(v);
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// The value of XDG_DESKTOP_DIR in a user-dirs.dirs file: a shell assignment of a quoted
// text that starts with "$HOME/" or "/".
std::string DesktopFromUserDirs(const std::string& file, const std::string& home) {
    // A file that cannot be opened yields no lines, so the answer stays empty and DesktopFolder
    // falls back to home.
    std::ifstream in(file);
    std::string line;
    std::string found;
    while (std::getline(in, line)) {
        std::string_view s(line);
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
        constexpr std::string_view kKey = "XDG_DESKTOP_DIR=";
        if (s.substr(0, kKey.size()) != kKey) continue;
        s.remove_prefix(kKey.size());
        // There must be an opening quote and at least one more character before a closing quote is
        // looked for.
        if (s.size() < 2 || s.front() != '"') continue;
        size_t close = s.find('"', 1);
        if (close == std::string_view::npos) continue;
        std::string_view v = s.substr(1, close - 1);
        std::string path;
        // With home "/home/u", "$HOME/Desktop" becomes "/home/u/Desktop" and "$HOME" alone becomes
        // "/home/u". Any other variable or a relative text skips the line.
        if (v == "$HOME" || v == "$HOME/") path = home;
        else if (v.substr(0, 6) == "$HOME/") path = home + "/" + std::string(v.substr(6));
        else if (!v.empty() && v.front() == '/') path = std::string(v);
        else continue;
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        found = path;  // the last assignment wins, as in the shell
    }
    return found;
}

}  // namespace

std::string HomeFolder() {
    std::string home = AbsoluteEnv("HOME");
    if (!home.empty()) return home;
    // sysconf answers -1 when there is no fixed limit, and then a 16384-byte buffer is used.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd pw {};
    struct passwd* result = nullptr;
    // The home folder stays empty when the lookup fails, finds no entry, or gives a home that is
    // not absolute.
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir &&
        result->pw_dir[0] == '/') {
        home = result->pw_dir;
        while (home.size() > 1 && home.back() == '/') home.pop_back();
    }
    return home;
}

std::string UserDataFolder() {
    std::string dir = AbsoluteEnv("XDG_DATA_HOME");
    if (!dir.empty()) return dir;
    std::string home = HomeFolder();
    // With no XDG_DATA_HOME and home "/home/u", this gives "/home/u/.local/share".
    return home.empty() ? std::string() : home + "/.local/share";
}

std::string UserConfigFolder() {
    std::string dir = AbsoluteEnv("XDG_CONFIG_HOME");
    if (!dir.empty()) return dir;
    std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/.config";
}

std::string DesktopFolder() {
    std::string home = HomeFolder();
    if (home.empty()) return {};
    std::string config = UserConfigFolder();
    // The config folder here may come from XDG_CONFIG_HOME, while "$HOME" in the file is still
    // expanded with HomeFolder().
    std::string desktop = DesktopFromUserDirs(config + "/user-dirs.dirs", home);
    return desktop.empty() ? home : desktop;
}

}  // namespace pressa::os
