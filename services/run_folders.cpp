/*
 * Creates an output folder one level at a time under a mutex and records each level made, so that
 * a run can later remove them again, deepest first, while they are still empty.
 */
#include "services/run_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "services/text.h"

namespace pressa::services {

namespace {

bool IsDir(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int CRunFolders::Create(const std::wstring& folder) {
    std::string path = WStringToUtf8(folder);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path.empty()) return ENOENT;
    std::lock_guard<std::mutex> lock(mutex_);
    if (IsDir(path)) return 0;
    // The search starts at 1 so that a leading '/' never gives an empty root level, and the last
    // pass, with no slash left, handles the whole path: "/a/b" tries "/a", then "/a/b".
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string level = slash == std::string::npos ? path : path.substr(0, slash);
        if (!level.empty() && level.back() != '/' && !IsDir(level)) {
            // A failed mkdir is forgiven when the level is a directory afterwards anyway. EEXIST
            // on a level above the last one means a file holds that name, and it is answered as
            // ENOTDIR.
            if (::mkdir(level.c_str(), 0777) == 0) created_.push_back(level);
            else if (int err = errno; !IsDir(level)) return err == EEXIST && slash != std::string::npos ? ENOTDIR : err;
        }
        if (slash == std::string::npos) break;
    }
    return 0;
}

void CRunFolders::RemoveCreatedIfEmpty() {
    std::lock_guard<std::mutex> lock(mutex_);
    // rmdir removes only an empty folder: one that holds anything stays.
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) ::rmdir(it->c_str());
    created_.clear();
}

void CRunFolders::Forget() {
    std::lock_guard<std::mutex> lock(mutex_);
    created_.clear();
}

std::vector<std::string> CRunFolders::Created() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return created_;
}

}  // namespace pressa::services
