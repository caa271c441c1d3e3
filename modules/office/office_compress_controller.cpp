#include "modules/office/office_compress_controller.h"

#include "services/text.h"

using pressa::document::CDocMissionSettings;
using pressa::mission::IMissionMessageSink;
using pressa::mission::IMissionT;
using pressa::services::TranslateText;

COfficeCompressMission::COfficeCompressMission(CDocInfoItem* record, const CDocMissionSettings& settings)
    : CDocCompressMission(record, settings) {
    m_compressor.fileDoneCallback = [](double, int, int) {};
    m_compressor.SetProgressCallback([this](double percent, int, int, std::wstring) { SetProgress(percent); });
    m_compressor.errorCallback = [this](int code, std::wstring text, std::wstring) { SetError(code, text); };
}

int COfficeCompressMission::StrengthFor(const CDocMissionSettings& s) {
    if (s.model == 0) return s.level == 0 ? 90 : s.level == 2 ? 10 : 50;
    if (s.model == 1) return s.ratio >= 1 && s.ratio <= 100 ? s.ratio : 50;
    return 50;
}

void COfficeCompressMission::Compress(const std::wstring& outputPath) {
    if (!m_compressor.AddFile(m_record->path, outputPath)) {
        m_record->runPhase.exchange(CDocInfoItem::RunPhase::Ended);
        m_record->runState.exchange(CDocInfoItem::RunState::Failed);
        {
            std::lock_guard<std::mutex> guard(m_record->lock);
            m_record->outputPath.clear();
        }
        SetError(-1, TranslateText(L"text", L"文件格式不正确"));
        return;
    }
    m_compressor.strength = StrengthFor(m_settings);
    m_compressor.Run();
}

COfficeCompressController::COfficeCompressController(IMissionMessageSink* sink)
    : CDocCompressController(sink, m_param) {}

COfficeCompressController::~COfficeCompressController() { m_param.Save(m_docType); }

IMissionT<CDocInfoItem>* COfficeCompressController::CreateMission(CDocInfoItem* record) {
    return WithRunFolders(new COfficeCompressMission(record, CDocMissionSettings::From(m_param)));
}
