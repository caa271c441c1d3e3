#pragma once
// Makes Word, Excel and PowerPoint packages smaller without touching their text: the package
// is extracted into a private folder under the data folder's "tempOffice", the PNG and JPEG
// pictures of its media folders are recompressed through the image module's conversion
// task, and the folder is packed again at a zip level derived from the strength L (1..100).
//
// A package qualifies when it is a zip container without an "EncrytionInfo" entry and with
// at least one of the type folders "visio", "word", "xl" or "ppt".
//
// Everything runs synchronously on the calling (mission worker) thread; only cancelFlag is
// written from other threads.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/archive/archive.h"

class COfficePackageCompressor {
public:
    using FileDoneCallback = std::function<void(double fraction, int done, int total)>;
    using ProgressCallback = std::function<void(double percent, int value, int total, std::wstring path)>;
    using FileStartedCallback = std::function<void(std::wstring path)>;
    using ErrorCallback = std::function<void(int code, std::wstring text, std::wstring path)>;

    COfficePackageCompressor();
    ~COfficePackageCompressor();
    COfficePackageCompressor(const COfficePackageCompressor&) = delete;
    COfficePackageCompressor& operator=(const COfficePackageCompressor&) = delete;

    // Runs the package test on the input; when it passes, stores the job (a later add for
    // the same input replaces its output).
    bool AddFile(const std::wstring& input, const std::wstring& output);
    void SetProgressCallback(ProgressCallback callback) { progressCallback = std::move(callback); }
    // Processes every job in input order; results go through the callbacks and the outputs.
    // A job folder never outlives its job. An archive failure is reported with its code and
    // text, like every other failure; a job that ends in one, or is cancelled after packing,
    // also has its output deleted.
    void Run();
    // The package test with this compressor's reader; failures go to the error callback.
    bool CheckPackage(const std::wstring& path);
    void ReportProgress(double percent, int value, const std::wstring& path);

    // Picture quality for a strength: trunc(max(100 - L, 1) / 100 * 70).
    static int QualityFor(int strength);
    // Zip level for a strength: 0 below 10, then 1, 3, 5, 7 and 9 from 10, 30, 50, 70, 90.
    static bit7z::BitCompressionLevel ZipLevelFor(int strength);
    // Puts a recompressed picture in the original's place unless it is larger; a larger one
    // is deleted. True when the picture was replaced (by one rename, so it is never lost).
    static bool KeepSmallerPicture(const std::wstring& picture, const std::wstring& recompressed);
    // The data folder + "tempOffice/" (empty when there is no data folder).
    static std::wstring TempRoot();

    FileDoneCallback fileDoneCallback;
    ProgressCallback progressCallback;
    FileStartedCallback fileStartedCallback;
    ErrorCallback errorCallback;
    std::unique_ptr<Bit7zDelegate> delegate;
    std::unique_ptr<CFileManger> reader;
    std::map<std::wstring, std::wstring> jobs;  // input -> output
    std::vector<std::wstring> typeFolders{L"visio", L"word", L"xl", L"ppt"};
    std::vector<std::wstring> pictureExtensions{L".png", L".jpg", L".jpeg"};
    int strength = 50;
    std::atomic<bool> cancelFlag{false};
    // Free bytes on the volume that holds a folder (statvfs unless replaced).
    std::function<uint64_t(const std::wstring& folder)> freeBytesQuery;

private:
    void Report(int code, const std::wstring& text, const std::wstring& path);
    void RecompressPicture(const std::wstring& picture);
};

// The package test of the list loader, with a reader of its own; reports through code and
// text (left untouched when the test passes).
bool CheckOfficePackage(const std::wstring& path, int& code, std::wstring& text);
