#pragma once
// What the Office and PDF controllers and missions share: the output-folder check and the
// record reset of the start operations, and the mission's run around the module's own
// compression step (output folder and name, settling of the result, stop). The compression
// writes into a temporary file of the output folder, which takes its final name only when
// the result is complete and checked.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "modules/document/doc_info_item.h"
#include "modules/document/doc_mission_manager.h"
#include "modules/document/doc_out_param.h"
#include "services/output_file.h"
#include "services/output_folder.h"
#include "services/run_folders.h"

namespace pressa::document {

// The options a mission copies when its file is queued.
struct CDocMissionSettings {
    std::wstring outputdir;
    int outputType = 0;
    int model = 0;
    int level = 1;
    int ratio = 50;

    static CDocMissionSettings From(const CDocOutParamBase& param);
};

// Room the output folder must have before a run.
inline constexpr uint64_t kDocNeededBytes = 100ull << 20;

class CDocCompressMission : public pressa::mission::IMissionT<CDocInfoItem> {
public:
    ~CDocCompressMission() override = default;

    // 0, or -22 when no output path could be made.
    int32_t Run() final;
    // Unless the file is done: cancels the compression and returns the record to idle.
    // Always true.
    bool Stop() final;

    CDocInfoItem* record() const { return record_; }
    const CDocMissionSettings& settings() const { return settings_; }
    // The file this run writes: a temporary one until the result takes its final name.
    const std::wstring& outputPath() const { return outputPath_; }
    // The run's output folders: the ones this mission makes are remembered there.
    void SetRunFolders(std::shared_ptr<pressa::services::CRunFolders> folders) { runFolders_ = std::move(folders); }

protected:
    CDocCompressMission(CDocInfoItem* record, const CDocMissionSettings& settings);

    // The module's compression of the record's file into outputPath. Failures go into the
    // record's result code and error text.
    virtual void Compress(const std::wstring& outputPath) = 0;
    // Asks a compression in progress to end.
    virtual void CancelCompression() = 0;
    // The error text a stop leaves in the record while it is under way.
    virtual std::wstring StopText() const = 0;

    // Setters for the compressor callbacks, under the record's lock.
    void SetProgress(double percent);
    void SetError(int code, const std::wstring& text);
    // The text of a failure whose cause lies in the output folder (gone, or its disk full),
    // else empty.
    std::wstring OutputFolderFailureText() const;

    CDocInfoItem* record_;
    CDocMissionSettings settings_;

private:
    // Fails the record with the code and text; the run phase becomes Ended.
    void FailEarly(int code, const std::wstring& text);
    // Creates the output folder when it is missing: 0 or the errno.
    int PrepareFolder(const std::wstring& folder);
    void Settle();
    // The source is closed when its file is done.
    void DoneWithSource();

    std::atomic<bool> stopped_{false};
    std::mutex stopMutex_;
    std::wstring folder_;
    std::wstring outputPath_;
    pressa::services::COutputFile output_;
    std::shared_ptr<pressa::services::CRunFolders> runFolders_;
};

// The start operations of a document page's controller; the module's controller adds its
// settings object and the mission factory.
class CDocCompressController : public pressa::mission::IMissionFactoryT<CDocInfoItem> {
public:
    // The sink delivers the manager's messages and WM_OUTDIR_CHANGED; it must outlive the
    // controller.
    CDocCompressController(pressa::mission::IMissionMessageSink* sink, CDocOutParamBase& settings);
    virtual ~CDocCompressController() = default;
    CDocCompressController(const CDocCompressController&) = delete;
    CDocCompressController& operator=(const CDocCompressController&) = delete;

    // The operation is the record's run phase as the row shows it: NotStarted and Ended check
    // the output folder, reset the record and queue it; Started cancels its mission.
    virtual void Start(CDocInfoItem* record, CDocInfoItem::RunPhase operation);
    // Checks the output folder once, then resets and queues every record in order; false for
    // an empty list or a declined folder.
    virtual bool StartList(const std::vector<CDocInfoItem*>& records);

    // The prompts of the output-folder check (the page's); null declines every prompt.
    void SetPrompts(IUIShareCustom* prompts) { prompts_ = prompts; }
    void SetVolumeInfo(const pressa::services::IVolumeInfo* volumes) { volumes_ = volumes; }
    // The end of a run: without any success the empty output folders it made are removed.
    void RunEnded(bool anySucceeded);

    pressa::mission::CMissionManagerT<CDocInfoItem> manager_;

protected:
    // True when the run may start; may replace the settings' output folder.
    bool CheckOutputFolderForRun();
    static void ResetForStart(CDocInfoItem& record);
    // A new mission of CreateMission, sharing the run's output folders.
    CDocCompressMission* WithRunFolders(CDocCompressMission* mission);

    pressa::mission::IMissionMessageSink* sink_;
    CDocOutParamBase& settingsRef_;
    IUIShareCustom* prompts_ = nullptr;
    const pressa::services::IVolumeInfo* volumes_;
    std::shared_ptr<pressa::services::CRunFolders> runFolders_ = std::make_shared<pressa::services::CRunFolders>();
};

}  // namespace pressa::document
