/*
 * Collects files depth first: ScanFolder sorts each folder's names, recurses into entries that
 * stat as folders and appends the rest, sharing one set of visited folders.
 */
#include "services/folder_scan.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <utility>

#include "services/text.h"

namespace {

using FolderId = std::pair<dev_t, ino_t>;

void ScanFolder(const std::string& base, const struct stat& st, std::set<FolderId>& visited,
                std::vector<std::wstring>& files) {
    // Keyed by device and inode, so a folder reached again through a link returns before it is
    // opened.
    if (!visited.insert({st.st_dev, st.st_ino}).second) return;
    DIR* dir = opendir(base.c_str());
    if (!dir) return;
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(std::move(n));
    }
    closedir(dir);
    // Listing order differs between file systems; name order is the same everywhere.
    std::sort(names.begin(), names.end());
    const std::string prefix = base == "/" ? base : base + "/";
    for (const auto& n : names) {
        std::string entry = prefix + n;
        struct stat est {};
        // stat follows links, so linked folders are walked; an entry stat fails on, such as a
        // broken link, is listed as a file.
        if (stat(entry.c_str(), &est) == 0 && S_ISDIR(est.st_mode)) ScanFolder(entry, est, visited, files);
        else files.push_back(PathFromOs(entry));
    }
}

}  // namespace

void CollectFilesRecursive(const wchar_t* path, std::vector<std::wstring>& files) {
    if (!path) return;
    std::wstring wide(path);
    std::string p = PathToOs(wide);
    if (p.empty()) return;
    struct stat st {};
    if (stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        if (p.size() > 1 && p.back() == '/') p.pop_back();
        std::set<FolderId> visited;
        ScanFolder(p, st, visited, files);
        return;
    }
    struct stat lst {};
    // lstat, not stat: a broken link at the top is still appended, in its original wide form.
    if (lstat(p.c_str(), &lst) == 0) files.push_back(wide);
}
