/*
 * Compresses Office packages, that is ZIP files holding a word, xl, ppt or visio folder. Each
 * package is unpacked into its own temporary folder, the files under each type folder's media
 * folder that have a picture extension are recompressed, and the folder is packed back as a ZIP at
 * the output path. AddFile checks a package and queues it in jobs. Run then works through the
 * jobs, reports progress and failures through the callbacks, and checks cancelFlag between steps;
 * the archive delegate watches the same flag. The strength set before Run drives both the picture
 * quality and the ZIP level. CheckOfficePackage runs the same package test without a compressor.
 */
#include "modules/office/office_package_compressor.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <new>

#include "modules/image/file_list.h"
#include "modules/image/img_convert_task.h"
#include "modules/office/office_failure_text.h"
#include "services/failure_text.h"
#include "services/global_setting.h"
#include "services/paths.h"
#include "services/text.h"

using pressa::services::DataFolderError;
using pressa::services::FailureCause;
using pressa::services::FailureText;
using pressa::services::TraceFailure;
using pressa::services::TranslateText;

namespace fs = std::filesystem;

namespace {

// The folders that mark a package as an Office document. The standalone check always uses this
// list; a compressor tests against its own typeFolders.
const std::vector<std::wstring> kTypeFolders = {L"visio", L"word", L"xl", L"ppt"};
constexpr wchar_t kEncryptionEntry[] = L"EncrytionInfo";

std::wstring T(const wchar_t* text) { return TranslateText(L"text", text); }

// Free bytes available to unprivileged users: f_bavail blocks of f_frsize bytes each. It answers 0
// when statvfs fails, so Run's space check then fails for any archive of non-zero size.
uint64_t StatvfsFreeBytes(const std::wstring& folder) {
    struct statvfs vfs {};
    if (::statvfs(PathToOs(folder).c_str(), &vfs) != 0) return 0;
    return static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

bool IsFolder(const std::wstring& path) {
    struct stat st {};
    return ::stat(PathToOs(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The trace line of an archive failure: no time prefix, as the debugger output had it.
void TraceRaw(const std::wstring& line) {
    // Silent unless PRESSA_TRACE is exactly "1". The line goes straight to stderr with a newline
    // appended, and a short or failed write is ignored.
    const char* on = std::getenv("PRESSA_TRACE");
    if (!on || std::strcmp(on, "1") != 0) return;
    const std::string text = WStringToUtf8(line) + "\n";
    ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    (void)n;
}

// The outcome of TestPackage. code and fault carry the archive exception's values only for
// ReadFailed.
struct PackageVerdict {
    enum Kind { Ok, NotZip, ReadFailed, Encrypted, NoTypeFolder } kind = Ok;
    int code = 0;
    bit7z::BitFault fault = bit7z::BitFault::Read;  // for ReadFailed
};

// Tests in this order: the content must be detected as ZIP, the package must read without an
// archive exception, no entry may be named exactly kEncryptionEntry, and at least one entry must
// lie under one of the type folders. After the encryption and folder checks the reader is cleared,
// so it keeps no listing between calls.
PackageVerdict TestPackage(CFileManger& reader, const std::wstring& path, bit7z::Bit7zLibrary* library,
                           const std::vector<std::wstring>& typeFolders) {
    PackageVerdict verdict;
    const bit7z::BitInFormat* format = reader.getFileType(path, FileTypeMode::ByContent, false);
    if (!format || !(*format == bit7z::BitFormat::Zip)) {
        verdict.kind = PackageVerdict::NotZip;
        return verdict;
    }
    reader.setRunState(true);
    try {
        reader.Cread(path, format, library, 1, L"");
    } catch (const bit7z::BitException& e) {
        verdict.kind = PackageVerdict::ReadFailed;
        verdict.code = e.posixCode();
        verdict.fault = e.fault();
        TraceFailure(L"office package", e.what());
        return verdict;
    }
    std::vector<FileInfo*> hits;
    if (reader.find(kEncryptionEntry, CFileManger::kFindExact, false, hits) > 0) {
        reader.clearAll();
        verdict.kind = PackageVerdict::Encrypted;
        return verdict;
    }
    bool found = false;
    // Every folder is searched even after a hit. hits is reused across searches, and only the
    // counts matter.
    for (const auto& folder : typeFolders)
        if (reader.find(folder + L"/", CFileManger::kFindUnder, true, hits) > 0) found = true;
    reader.clearAll();
    if (!found) verdict.kind = PackageVerdict::NoTypeFolder;
    return verdict;
}

}  // namespace

// The delegate keeps cancelFlag's address, so a store to the flag reaches extraction and packing
// as well as the checks in Run. freeBytesQuery defaults to statvfs.
COfficePackageCompressor::COfficePackageCompressor()
    : delegate(std::make_unique<Bit7zDelegate>(L"Pressa", Bit7ZHandleType::Default)),
      reader(std::make_unique<CFileManger>(L"Pressa")),
      freeBytesQuery(StatvfsFreeBytes) {
    delegate->SetCancelFlag(&cancelFlag);
}

COfficePackageCompressor::~COfficePackageCompressor() = default;

// Quality falls linearly as strength rises: (100 − strength)% of 70, with a floor of 1%, then
// truncated. Strength 90 gives 7, 50 gives 35 and 10 gives 63; strength 100 gives 0.7, which
// truncates to 0.
int COfficePackageCompressor::QualityFor(int strength) {
    const float share = static_cast<float>(std::max(100 - strength, 1)) / 100.0f;
    return static_cast<int>(static_cast<double>(share) * 70.0);
}

// Strength 90 gives Ultra, 50 gives Normal and 10 gives Fastest. Any strength below 10 selects
// None.
bit7z::BitCompressionLevel COfficePackageCompressor::ZipLevelFor(int strength) {
    using L = bit7z::BitCompressionLevel;
    if (strength < 10) return L::None;
    if (strength < 30) return L::Fastest;
    if (strength < 50) return L::Fast;
    if (strength < 70) return L::Normal;
    if (strength < 90) return L::Max;
    return L::Ultra;
}

// Empty when the data folder can't be resolved. Run then reports the temporary folder failure.
std::wstring COfficePackageCompressor::TempRoot() {
    try {
        return GetDataFolder() + L"tempOffice/";
    } catch (const DataFolderError&) {
        return {};
    }
}

// Codes Run uses: 0 no job, -1 unsupported, -2 encrypted, -3 output path, -4 temporary folder, -5
// disk space. Archive failures pass their errno instead.
void COfficePackageCompressor::Report(int code, const std::wstring& text, const std::wstring& path) {
    if (errorCallback) errorCallback(code, text, path);
}

void COfficePackageCompressor::ReportProgress(double percent, int value, const std::wstring& path) {
    if (progressCallback) progressCallback(percent, value, 100, path);
}

// Reads with the delegate's library. Every rejection except a missing type folder is reported
// here; that one only returns false.
bool COfficePackageCompressor::CheckPackage(const std::wstring& path) {
    const PackageVerdict v = TestPackage(*reader, path, delegate->get7zLib(), typeFolders);
    switch (v.kind) {
        case PackageVerdict::NotZip:
            Report(-1, T(L"不支持该文件格式"), path);
            return false;
        case PackageVerdict::ReadFailed:
            Report(v.code, pressa::office::ArchiveFailureText(v.fault, v.code), path);
            return false;
        case PackageVerdict::Encrypted:
            Report(-2, T(L"文件已加密。请先解密它，然后再继续操作。"), path);
            return false;
        case PackageVerdict::NoTypeFolder:
            return false;
        case PackageVerdict::Ok:
            break;
    }
    return true;
}

// Returns texts untranslated and shorter than the compressor's, and passes no library to the
// reader. A read failure keeps its errno but is worded as an unsupported format.
bool CheckOfficePackage(const std::wstring& path, int& code, std::wstring& text) {
    CFileManger reader(L"Pressa");
    const PackageVerdict v = TestPackage(reader, path, nullptr, kTypeFolders);
    switch (v.kind) {
        case PackageVerdict::Ok:
            return true;
        case PackageVerdict::ReadFailed:
            code = v.code;
            text = L"不支持该文件格式";
            return false;
        case PackageVerdict::Encrypted:
            code = -2;
            text = L"文件已加密";
            return false;
        case PackageVerdict::NotZip:
        case PackageVerdict::NoTypeFolder:
            code = -1;
            text = L"不支持该文件格式";
            return false;
    }
    return false;
}

// Only a package that passes the check is queued. jobs is indexed by input, so adding the same
// input again replaces its output.
bool COfficePackageCompressor::AddFile(const std::wstring& input, const std::wstring& output) {
    if (!CheckPackage(input)) return false;
    jobs[input] = output;
    return true;
}

// The recompressed file replaces the picture by rename unless it is larger; equal sizes still
// replace. If the original is smaller or the rename fails, the new file is unlinked and the
// picture is left as it was.
bool COfficePackageCompressor::KeepSmallerPicture(const std::wstring& picture, const std::wstring& recompressed) {
    const std::string newPath = PathToOs(recompressed);
    if (QueryFileSize(picture) < QueryFileSize(recompressed) ||
        ::rename(newPath.c_str(), PathToOs(picture).c_str()) != 0) {
        ::unlink(newPath.c_str());
        return false;
    }
    return true;
}

// The candidate is written beside the picture, with a random 16-character suffix on its title, and
// is kept only if it is not larger than the original.
void COfficePackageCompressor::RecompressPicture(const std::wstring& picture) {
    const std::wstring extension = GetFileExtension(picture);  // with its dot, as written
    const std::wstring newPath =
        GetFolderOfPath(picture) + GetFileTitleOf(picture) + L"_" + MakeRandomAlnum(16) + extension;

    // The format comes from the type detected in the source's content, not from the name's
    // extension. PNG stays PNG; anything else is written as JPEG.
    CiFileItem item = CiFileItem::OpenSource(picture);
    std::wstring kind = item.ext;
    item.CloseSource();
    for (auto& c : kind) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    const bool png = kind == L"PNG";

    ImgConvertParam param;
    param.formatName = png ? L"PNG" : L"JPEG";
    param.formatId = png ? 62 : 32;
    param.quality = QualityFor(strength);
    param.outputFolder = GetFolderOfPath(newPath);
    param.postLoadStep = false;

    CImgTaskResult result;
    result.inputPath = picture;
    result.outputPath = newPath;
    CImgConvertTask task;
    task.param.CopyFrom(param);
    task.Run(&result);
    // A failed conversion leaves the picture untouched and removes any candidate file.
    if (result.state == ImgTaskState::Converted) {
        KeepSmallerPicture(picture, newPath);
    } else {
        ::unlink(PathToOs(newPath).c_str());
    }
}

// Jobs run one after another. A cancel seen at any check returns from Run, leaving the later jobs
// unprocessed; once the job folder exists, that folder is removed first.
void COfficePackageCompressor::Run() {
    if (jobs.empty()) {
        Report(0, T(L"没有要处理的文件"), L"");
        return;
    }
    const std::wstring root = TempRoot();
    if (root.empty() || !CreateFolderPath(root)) Report(-4, T(L"临时目录创建失败"), L"");

    const int total = static_cast<int>(jobs.size());
    int done = 0;
    // fileDoneCallback receives the fraction of jobs done. For example, the second of four jobs
    // gives 0.5, 2, 4. A job counts as done after a failed check, after packing, and in either
    // exception handler.
    auto countDone = [&] {
        ++done;
        if (fileDoneCallback) fileDoneCallback(static_cast<double>(done) / total, done, total);
    };
    for (const auto& [input, output] : jobs) {
        if (cancelFlag.load()) return;
        if (fileStartedCallback) fileStartedCallback(input);
        if (output.empty()) {
            Report(-3, T(L"输出文件夹不能为空"), input);
            continue;
        }
        // Progress steps per file: 1 once the output is known, 2 after the space check, 5 after
        // unpacking, 10 after the media scan, 10 to 90 across the media files, 90 before packing
        // and 100 after.
        ReportProgress(1.0, 1, input);
        if (!CreateFolderPath(GetFolderOfPath(output))) {
            Report(-3, T(L"输出路径错误"), input);
            continue;
        }
        if (cancelFlag.load()) return;
        // Checked again against the file as it is now. A rejection counts the job as done.
        if (!CheckPackage(input)) {
            Report(-1, T(L"不支持该文件格式"), input);
            countDone();
            continue;
        }
        // Each job unpacks into a fresh folder with a random 16-character name, created with mode
        // 0700 so that only the owner can open it.
        const std::wstring jobFolder = root + MakeRandomAlnum(16) + L"/";
        if (root.empty() || ::mkdir(PathToOs(jobFolder).c_str(), 0700) != 0) {
            Report(-4, T(L"临时目录创建失败"), input);
            continue;
        }
        auto abandon = [&] { DeletePathSilently(jobFolder); };

        try {
            // Both sides need twice the size GetArchiveSize answers. A size of 10 MB passes only
            // when the job folder's and the output folder's file systems each have at least 20 MB
            // available.
            const uint64_t size = delegate->GetArchiveSize(input, bit7z::BitFormat::Zip);
            if (freeBytesQuery(jobFolder) / 2 < size || freeBytesQuery(GetFolderOfPath(output)) / 2 < size) {
                Report(-5, T(L"磁盘空间不足，无法进行后续操作"), input);
                abandon();
                continue;
            }
            ReportProgress(2.0, 2, input);
            delegate->ExtractLift(input, jobFolder, bit7z::BitFormat::Zip);
            if (cancelFlag.load()) return abandon();
            ReportProgress(5.0, 5, input);

            std::vector<std::wstring> media;
            // Only regular files under <type>/media/ are collected; links are excluded even when
            // they point at files. Each folder's list is sorted, so files are handled in a stable
            // order.
            for (const auto& type : typeFolders) {
                const std::wstring folder = jobFolder + type + L"/media/";
                if (!IsFolder(folder)) continue;
                std::vector<std::string> found;
                for (const auto& entry : fs::recursive_directory_iterator(fs::path(PathToOs(folder))))
                    if (entry.is_regular_file() && !entry.is_symlink()) found.push_back(entry.path().string());
                std::sort(found.begin(), found.end());
                for (const auto& f : found) media.push_back(PathFromOs(f));
            }
            if (cancelFlag.load()) return abandon();
            ReportProgress(10.0, 10, input);

            // With 4 media files progress reads 30, 50, 70 and 90; with none, the loop is skipped.
            // Files whose lower-cased extension is not in pictureExtensions are left as they are
            // but still move the progress.
            const int n = static_cast<int>(media.size());
            for (int c = 1; c <= n; ++c) {
                if (cancelFlag.load()) return abandon();
                const std::wstring& file = media[static_cast<size_t>(c - 1)];
                std::wstring ext = GetFileExtension(file);
                for (auto& ch : ext) ch = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(ch)));
                if (std::find(pictureExtensions.begin(), pictureExtensions.end(), ext) != pictureExtensions.end())
                    RecompressPicture(file);
                const float percent = 10.0f + 80.0f * static_cast<float>(c) / static_cast<float>(n);
                ReportProgress(static_cast<double>(percent), static_cast<int>(percent), input);
                if (cancelFlag.load()) return abandon();
            }
            ReportProgress(90.0, 90, input);

            // The ZIP level also follows strength and is set before each packing.
            delegate->setCompressionLevel(ZipLevelFor(strength));
            // The exception callback is installed only when an error callback exists. It reports
            // the errno with the output-side text.
            if (errorCallback) {
                // The user reads why in words of their own; the archive layer's text is traced.
                delegate->SetExceptionCallback([this](int code, const std::wstring& text, std::wstring path) {
                    TraceFailure(L"office packing", WStringToUtf8(text));
                    Report(code, pressa::office::PackingFailureText(code), path);
                });
            }
            // The archive replaces the reserved output only once it is complete.
            const bool packed = delegate->compressFiles(jobFolder, output, bit7z::BitFormat::Zip, true, L"*");
            // A cancel during packing removes both the job folder and the output file, then ends
            // the run.
            if (cancelFlag.load()) {
                abandon();
                DeleteFileSilently(output);
                return;
            }
            if (!packed) {
                // The failure went to the error callback.
                abandon();
                DeleteFileSilently(output);
                countDone();
                continue;
            }
            ReportProgress(100.0, 100, input);
            abandon();
            countDone();
        } catch (const bit7z::BitException& e) {
            TraceRaw(FormatWString(L"posixCode: %d. Error Message: %ls. File: %ls", e.posixCode(),
                                   AnsiToWide(e.what()).c_str(), GetFileTitleOf(input).c_str()));
            Report(e.posixCode(), pressa::office::ArchiveFailureText(e), input);
            abandon();
            DeleteFileSilently(output);
            countDone();
        } catch (const std::exception& e) {
            TraceRaw(FormatWString(L"Error Message: %ls. File: %ls", AnsiToWide(e.what()).c_str(),
                                   GetFileTitleOf(input).c_str()));
            const bool memory = dynamic_cast<const std::bad_alloc*>(&e) != nullptr;
            Report(-1, FailureText(memory ? FailureCause::OutOfMemory : FailureCause::Failed), input);
            abandon();
            DeleteFileSilently(output);
            countDone();
        }
    }
}
