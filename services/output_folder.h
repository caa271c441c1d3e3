#pragma once
// The check a module runs on its output folder before a run: the folder is created when
// missing, must take a new file and must have the free space the run needs; otherwise a
// folder on the fixed drive with the most room is proposed through the prompts.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "services/run_folders.h"

// The two prompts of the check; the program's message-box implementation is handed in by the
// module pages.
class IUIShareCustom {
public:
    // true: write into the proposed folder; false: do not start the run. The proposal is
    // empty when no other folder could be found.
    virtual bool ConfirmUnwritableFolder(std::wstring proposed) = 0;
    // With a proposal: 1 write into it, 0 keep the chosen folder, -1 the prompt was closed
    // (do not start). With an empty text: non-zero do not start, 0 keep the chosen folder.
    virtual int ConfirmLowSpaceFolder(std::wstring proposed) = 0;

protected:
    virtual ~IUIShareCustom() = default;
};

namespace pressa::services {

struct DriveCandidate {
    std::wstring root;
    uint64_t freeBytes = 0;
};

// Where the check learns free space and the fixed drives; tests hand in their own.
class IVolumeInfo {
public:
    virtual ~IVolumeInfo() = default;
    virtual uint64_t FreeBytes(const std::wstring& folder) const = 0;
    // Roots of the fixed drives in the system's order, with their free bytes.
    virtual std::vector<DriveCandidate> FixedDrives() const = 0;
};

// Free space and fixed drives of this system. A fixed drive's root is its mount point, except
// for the drive that holds the user's home folder, whose root is the home folder: that is
// where the user may create a folder.
const IVolumeInfo& SystemVolumeInfo();

}  // namespace pressa::services

// The folder to write into (the given text unchanged when it passes), or an empty text when
// the run must not start. The levels of the folder it makes are remembered in `made` when
// given, so that a run without success removes them again.
std::wstring CheckOutputFolder(std::wstring folder, uint64_t neededBytes, std::wstring subFolder,
                               IUIShareCustom* prompts,
                               const pressa::services::IVolumeInfo& volumes = pressa::services::SystemVolumeInfo(),
                               pressa::services::CRunFolders* made = nullptr);

// A path in the same folder that names nothing yet: the path itself, else title(1).ext,
// title(2).ext, ... The answer is created empty (exclusively) before it is returned.
std::wstring MakeUniqueNumberedPath(const std::wstring& path);
// Creates every missing level; true when the folder is a directory afterwards.
bool CreateFolderChain(const std::wstring& folder);
// Removes the folder with everything in it; symbolic links inside are removed, never
// followed. False when the folder could not be listed.
bool DeleteFolderTree(const std::wstring& folder);
// Most free bytes first; equal ones keep their order.
std::vector<pressa::services::DriveCandidate> SortDrivesBySpace(std::vector<pressa::services::DriveCandidate> drives);
// fopen of a wide path and mode; null when it fails.
FILE* OpenFileW(const std::wstring& path, const std::wstring& mode);
