/*
 * Connects an Office page's settings to the package compressor. The controller builds one mission
 * per record from its parameters. Each mission routes the compressor's progress and errors into
 * its record through SetProgress and SetError.
 */
#include "modules/office/office_compress_controller.h"

#include "services/text.h"

using pressa::document::CDocMissionSettings;
using pressa::mission::IMissionMessageSink;
using pressa::mission::IMissionT;
using pressa::services::TranslateText;

COfficeCompressMission::COfficeCompressMission(CDocInfoItem* record, const CDocMissionSettings& settings)
    : CDocCompressMission(record, settings) {
    // Per-file completion is ignored. The progress callback's counts and path are dropped, so only
    // the percent reaches the record.
    compressor_.fileDoneCallback = [](double, int, int) {};
    compressor_.SetProgressCallback([this](double percent, int, int, std::wstring) { SetProgress(percent); });
    compressor_.errorCallback = [this](int code, std::wstring text, std::wstring) { SetError(code, text); };
}

// For example, quick level 1 gives 50. Custom ratio 30 gives 30, while custom ratio 0 or 150 gives
// 50.
int COfficeCompressMission::StrengthFor(const CDocMissionSettings& s) {
    if (s.model == 0) return s.level == 0 ? 90 : s.level == 2 ? 10 : 50;
    if (s.model == 1) return s.ratio >= 1 && s.ratio <= 100 ? s.ratio : 50;
    return 50;
}

void COfficeCompressMission::Compress(const std::wstring& outputPath) {
    // A rejected package settles the record here because Run is never reached: the phase becomes
    // ended, the state failed, and the output path is cleared under the record's lock.
    if (!compressor_.AddFile(record_->path, outputPath)) {
        record_->runPhase.exchange(CDocInfoItem::RunPhase::Ended);
        record_->runState.exchange(CDocInfoItem::RunState::Failed);
        {
            std::lock_guard<std::mutex> guard(record_->lock);
            record_->outputPath.clear();
        }
        SetError(-1, TranslateText(L"text", L"文件格式不正确"));
        return;
    }
    compressor_.strength = StrengthFor(settings_);
    compressor_.Run();
}

COfficeCompressController::COfficeCompressController(IMissionMessageSink* sink)
    : CDocCompressController(sink, param_) {}

COfficeCompressController::~COfficeCompressController() { param_.Save(docType_); }

IMissionT<CDocInfoItem>* COfficeCompressController::CreateMission(CDocInfoItem* record) {
    return WithRunFolders(new COfficeCompressMission(record, CDocMissionSettings::From(param_)));
}
