#include "app/launcher/desktop_launch.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "services/global_setting.h"
#include "services/text.h"
#include "shellext/selection_list.h"

namespace fs = std::filesystem;

namespace pressa::launcher {

namespace {

// A fresh name is drawn this many times when the one drawn is taken already.
constexpr int kNameAttempts = 8;

bool DrawRandom(std::uint32_t& value) { return getrandom(&value, sizeof value, 0) == sizeof value; }

bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The list folder (data folder + "temp"), made when missing; empty when it cannot be.
std::string ListFolder() {
    std::string folder;
    try {
        EnsureDataFolders();
        folder = PathToOs(std::wstring(GetDataFolder())) + "temp";
    } catch (const pressa::services::DataFolderError&) {
        return {};
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    return folder;
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Creates a new list file under a name nobody holds and writes the list; the name, or empty
// when no complete list could be written (nothing is left behind then).
std::string WriteList(const std::string& folder, const std::string& content) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string name = WStringToUtf8(MakeRandomName(pressa::shellext::kListNameLength, DrawRandom));
        const std::string path = folder + "/" + name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return {};
        }
        bool complete = WriteAll(fd, content);
        complete = ::close(fd) == 0 && complete;
        if (complete) return name;
        // A partial list would make the program open part of the selection.
        ::unlink(path.c_str());
        return {};
    }
    return {};
}

}  // namespace

CompressKind KindOfKeyword(const std::string& keyword) {
    const std::wstring word = Utf8ToWString(keyword);
    for (CompressKind kind = pressa::shellext::kFirstKind; kind <= pressa::shellext::kLastKind; ++kind)
        if (word == pressa::shellext::GetKeyword(kind)) return kind;
    return pressa::shellext::kKindNone;
}

std::vector<std::wstring> FullPaths(const std::vector<std::string>& paths, const std::string& folder) {
    std::vector<std::wstring> full;
    full.reserve(paths.size());
    for (const std::string& path : paths) {
        if (path.empty()) continue;
        const fs::path p(path);
        full.push_back(PathFromOs((p.is_absolute() ? p : fs::path(folder) / p).lexically_normal().string()));
    }
    return full;
}

LaunchResult LaunchCompressor(const std::string& keyword, const std::vector<std::wstring>& paths,
                              const std::string& launcherFolder, const LaunchHooks& hooks) {
    if (KindOfKeyword(keyword) == pressa::shellext::kKindNone || paths.empty()) return LaunchResult::BadArguments;
    if (launcherFolder.empty()) {
        hooks.showMessage(kMessageNoFolder);
        return LaunchResult::NoProgramFolder;
    }
    const std::string program = (fs::path(launcherFolder) / kProgramName).string();
    if (!IsExecutableFile(program)) {
        hooks.showMessage(kMessageIncomplete);
        return LaunchResult::ProgramMissing;
    }
    const std::string folder = ListFolder();
    if (folder.empty()) {
        hooks.showMessage(kMessageIncomplete);
        return LaunchResult::NoListFolder;
    }
    const std::string name = WriteList(folder, pressa::shellext::EncodeSelectionList(paths));
    if (name.empty()) return LaunchResult::ListNotWritten;
    const int started = hooks.start({program, keyword, name});
    if (started < 0) {
        // The program will never read it: it would only keep the selection's paths on disk.
        ::unlink((folder + "/" + name).c_str());
        return LaunchResult::StartFailed;
    }
    // A program that ended without taking the command has said why and dealt with its list.
    return started == 0 ? LaunchResult::Started : LaunchResult::NotTaken;
}

}  // namespace pressa::launcher
