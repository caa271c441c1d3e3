/*
 * Decides where a module's run may write. CheckOutputFolder creates the chosen folder, through
 * CRunFolders when one is given. It proves with a probe file that the folder takes new files and
 * compares its free bytes with the need. When either test fails, ProposeFolder walks the
 * IVolumeInfo's fixed drives, most free bytes first, and the IUIShareCustom prompts choose between
 * the two folders. SystemVolumes fills that walk from the system's drive list, with the home
 * folder standing in for the mount that holds it.
 */
#include "services/output_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>

#include "platform/os/os_mounts.h"
#include "platform/os/special_folders.h"
#include "services/drives.h"
#include "services/text.h"

using pressa::services::DriveCandidate;
using pressa::services::IVolumeInfo;
using pressa::services::SystemVolumeInfo;

namespace {

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat, not stat: a symbolic link counts as existing even when its target is gone, so a dangling
// link's name is never taken.
bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

std::wstring WithoutTrailingSlash(std::wstring path) {
    if (path.size() > 1 && path.back() == L'/') path.pop_back();
    return path;
}

// Proves that a new file can be made in the folder. The probe has a name of its own, made by
// exclusive creation, so no file of the user's is ever opened, emptied or removed.
bool CanCreateFileIn(const std::wstring& folder) {
    std::string tmpl = PathToOs(folder);
    if (tmpl.empty() || tmpl.back() != '/') tmpl.push_back('/');
    tmpl += ".pressa-probe-XXXXXX";
    // mkostemp fills in the six X's and creates the file exclusively, so no existing name is
    // reused; O_CLOEXEC keeps the descriptor out of child processes.
    int fd = mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
    unlink(tmpl.c_str());
    return true;
}

class SystemVolumes final : public IVolumeInfo {
public:
    uint64_t FreeBytes(const std::wstring& folder) const override { return GetDiskFreeBytes(folder); }

    std::vector<DriveCandidate> FixedDrives() const override {
        std::map<int, std::vector<std::wstring>> drives;
        ListLogicalDrives(drives);
        std::string home = pressa::os::HomeFolder();
        std::wstring homeRoot;
        if (!home.empty()) {
            std::string mount = pressa::os::MountPointOf(pressa::os::ReadMounts(), home);
            if (!mount.empty()) {
                homeRoot = PathFromOs(mount);
                if (homeRoot.back() != L'/') homeRoot.push_back(L'/');
            }
        }
        std::vector<DriveCandidate> out;
        for (const auto& root : drives[DRIVE_FIXED]) {
            DriveCandidate d;
            // On the drive that holds the home folder, the root becomes the home folder: with home
            // "/home/u" on the mount "/", the candidate root is "/home/u/", and its free bytes are
            // measured there.
            d.root = root == homeRoot ? PathFromOs(home) + L"/" : root;
            d.freeBytes = GetDiskFreeBytes(d.root);
            out.push_back(std::move(d));
        }
        return out;
    }
};

// The first fixed drive, most room first, on which the sub-folder exists or can be made.
std::wstring ProposeFolder(const IVolumeInfo& volumes, const std::wstring& subFolder) {
    // The sort is stable, so drives with equal free bytes are tried in the system's order.
    for (const auto& drive : SortDrivesBySpace(volumes.FixedDrives())) {
        std::wstring candidate = drive.root;
        if (candidate.empty() || candidate.back() != L'/') candidate.push_back(L'/');
        candidate += subFolder;
        std::string c8 = PathToOs(candidate);
        // An existing entry is returned as it stands, without a write probe.
        if (Exists(c8)) return candidate;
        if (CreateFolderChain(candidate)) {
            // Only proven; the run creates it again when the user takes it.
            DeleteFolderTree(candidate);
            return candidate;
        }
    }
    return {};
}

}  // namespace

namespace pressa::services {

const IVolumeInfo& SystemVolumeInfo() {
    static const SystemVolumes volumes;
    return volumes;
}

}  // namespace pressa::services

std::wstring CheckOutputFolder(std::wstring folder, uint64_t neededBytes, std::wstring subFolder,
                               IUIShareCustom* prompts, const IVolumeInfo& volumes,
                               pressa::services::CRunFolders* made) {
    // The trailing slash is dropped for the checks only; when the folder passes, the caller's own
    // text is returned.
    const std::wstring work = WithoutTrailingSlash(folder);
    // With `made`, Create answers 0 on success and remembers the levels it makes; without it,
    // CreateFolderChain only reports whether a directory stands there afterwards.
    bool writable = made ? made->Create(work) == 0 : CreateFolderChain(work);
    if (writable) writable = CanCreateFileIn(work);
    const uint64_t freeBytes = volumes.FreeBytes(work);
    const bool roomy = freeBytes >= neededBytes;
    if (writable && roomy) return folder;

    std::wstring proposed = ProposeFolder(volumes, subFolder);
    // A proposal that is the chosen folder itself is no alternative, e.g. "/home/u/out/" against
    // "/home/u/out".
    if (WithoutTrailingSlash(proposed) == work) proposed.clear();

    if (proposed.empty()) {
        if (!writable) {
            // Nowhere else to go and nothing can be written here: the run would fail file by
            // file. Say so, and do not start.
            if (prompts) prompts->ConfirmUnwritableFolder(std::wstring());
            return {};
        }
        if (!prompts) return {};
        // Low space and no alternative: a non-zero answer stops the run, 0 keeps the folder.
        return prompts->ConfirmLowSpaceFolder(std::wstring()) != 0 ? std::wstring() : folder;
    }
    if (!prompts) return {};
    if (writable) {
        // Writable but short of room, e.g. 5 GB needed and 2 GB free: 0 keeps the folder, -1
        // stops, and any other answer takes the proposal.
        int answer = prompts->ConfirmLowSpaceFolder(proposed);
        if (answer == 0) return folder;
        if (answer == -1) return {};
        return proposed;
    }
    return prompts->ConfirmUnwritableFolder(proposed) ? proposed : std::wstring();
}

std::wstring MakeUniqueNumberedPath(const std::wstring& path) {
    // The static mutex serializes callers in this process; O_EXCL keeps other processes from
    // claiming the same name.
    static std::mutex lock;
    std::lock_guard guard(lock);

    size_t slash = path.rfind(L'/');
    std::wstring folder = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind(L'.');
    std::wstring title = name, ext;
    // dot > 0 keeps a name such as ".profile" whole as the title; "b.tar.gz" splits into "b.tar"
    // and "gz", so the second candidate is "b.tar(1).gz".
    if (dot != std::wstring::npos && dot > 0) {
        title = name.substr(0, dot);
        ext = name.substr(dot + 1);
    }

    std::wstring candidate = path;
    for (long n = 1;; ++n) {
        std::string c8 = PathToOs(candidate);
        if (!Exists(c8)) {
            int fd = open(c8.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                close(fd);
                return candidate;
            }
            if (errno != EEXIST) return candidate;  // cannot be created; the caller finds out
        }
        if (n > INT_MAX) return candidate;
        candidate = folder + title + L"(" + std::to_wstring(n) + L")" + (ext.empty() ? L"" : L"." + ext);
    }
}

bool CreateFolderChain(const std::wstring& folder) {
    std::string f = PathToOs(folder);
    if (f.empty()) return false;
    // The search starts at index 1 so the root '/' is not made. mkdir results are ignored because
    // only the final IsDirectory decides the answer.
    for (size_t i = f.find('/', 1); i != std::string::npos; i = f.find('/', i + 1)) {
        std::string level = f.substr(0, i + 1);
        if (!IsDirectory(level)) mkdir(level.c_str(), 0777);
    }
    if (!IsDirectory(f)) mkdir(f.c_str(), 0777);
    return IsDirectory(f);
}

namespace {

// Works on the bytes of the names, so names that are not UTF-8 are removed as well.
bool DeleteTree(std::string f) {
    DIR* dir = opendir(f.c_str());
    if (!dir) return false;
    if (f.back() != '/') f.push_back('/');
    while (dirent* e = readdir(dir)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        std::string entry = f + n;
        struct stat st {};
        // lstat makes a link to a folder count as a non-folder, so the link is unlinked rather
        // than entered.
        if (lstat(entry.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) DeleteTree(entry);
        else unlink(entry.c_str());
    }
    closedir(dir);
    // rmdir runs after closedir and fails quietly when an entry could not be removed; the answer
    // is true once the folder could be listed.
    rmdir(f.c_str());
    return true;
}

}  // namespace

bool DeleteFolderTree(const std::wstring& folder) {
    if (folder.empty()) return false;
    return DeleteTree(PathToOs(folder));
}

std::vector<DriveCandidate> SortDrivesBySpace(std::vector<DriveCandidate> drives) {
    std::stable_sort(drives.begin(), drives.end(),
                     [](const DriveCandidate& a, const DriveCandidate& b) { return a.freeBytes > b.freeBytes; });
    return drives;
}

FILE* OpenFileW(const std::wstring& path, const std::wstring& mode) {
    return std::fopen(PathToOs(path).c_str(), WStringToUtf8(mode).c_str());
}
