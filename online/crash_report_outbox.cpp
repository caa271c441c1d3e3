/*
 * Stores each crash report as its own file, named so that a byte-wise sort of the names gives the
 * order they were written. Reports are then listed, read and deleted by full path. Save creates a
 * file only under a fresh name, so no report overwrites another. Pending returns only names shaped
 * like those Save makes.
 */
#include "online/crash_report_outbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>

#include "services/global_setting.h"
#include "services/text.h"

namespace pressa::online {
namespace {

constexpr char kPrefix[] = "report-";
constexpr char kSuffix[] = ".txt";

bool IsReportName(const std::string& name) {
    const size_t p = sizeof kPrefix - 1, s = sizeof kSuffix - 1;
    // The name must be longer than the prefix and suffix together. With 7 and 4 characters,
    // "report-.txt" (11) is refused and "report-1.txt" (12) is accepted.
    return name.size() > p + s && name.compare(0, p, kPrefix) == 0 && name.compare(name.size() - s, s, kSuffix) == 0;
}

bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as failure, so the loop cannot spin without progress; only
        // EINTR is retried.
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string CrashReportOutbox::DefaultFolder() {
    try {
        return WStringToUtf8(GetDataFolder()) + "crash-outbox";
    } catch (const pressa::services::DataFolderError&) {
        return {};
    }
}

bool CrashReportOutbox::Save(const std::string& report) const {
    if (folder_.empty()) return false;
    // An existing folder is accepted, and its mode is left as it is.
    if (::mkdir(folder_.c_str(), 0700) != 0 && errno != EEXIST) return false;
    // Names sort by the time they were made: a zero-padded count of nanoseconds, then a
    // number that only grows when two reports share a time.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const unsigned long long stamp =
        static_cast<unsigned long long>(now.tv_sec) * 1000000000ull + static_cast<unsigned long long>(now.tv_nsec);
    for (int n = 0; n < 1000; ++n) {
        char name[64];
        // The 20-digit zero padding makes names compare like their numbers. Stamp 5 with n 0 gives
        // report-00000000000000000005-000.txt, which sorts before the name for stamp 12.
        std::snprintf(name, sizeof name, "%s%020llu-%03d%s", kPrefix, stamp, n, kSuffix);
        const std::string path = folder_ + "/" + name;
        // O_EXCL turns a name clash into EEXIST, which moves on to the next counter; after 1000
        // clashes the save fails. O_NOFOLLOW refuses a symbolic link at that name.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        bool ok = WriteAll(fd, report);
        // A failed close also fails the save, and any failure unlinks the partly written file.
        ok = ::close(fd) == 0 && ok;
        if (!ok) ::unlink(path.c_str());
        return ok;
    }
    return false;
}

std::vector<std::string> CrashReportOutbox::Pending() const {
    std::vector<std::string> names;
    if (DIR* dir = folder_.empty() ? nullptr : ::opendir(folder_.c_str())) {
        while (dirent* e = ::readdir(dir))
            if (IsReportName(e->d_name)) names.push_back(e->d_name);
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    for (auto& name : names) name = folder_ + "/" + name;
    return names;
}

bool CrashReportOutbox::Read(const std::string& path, std::string& report) {
    report.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    report.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Reading to the end of the file sets eof and fail, so only a bad stream counts as an error.
    return !in.bad();
}

bool CrashReportOutbox::Remove(const std::string& path) { return ::unlink(path.c_str()) == 0; }

}  // namespace pressa::online
