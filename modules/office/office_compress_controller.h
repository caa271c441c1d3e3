#pragma once
// The Office pages' controller and the per-file mission: the controller checks the output
// folder and queues or cancels missions on its manager; a mission turns the page's settings
// into the strength L, runs the package compressor and settles the file's record.
#include <vector>

#include "modules/document/doc_mission.h"
#include "modules/office/office_out_param.h"
#include "modules/office/office_package_compressor.h"

class COfficeCompressMission : public pressa::document::CDocCompressMission {
public:
    COfficeCompressMission(CDocInfoItem* record, const pressa::document::CDocMissionSettings& settings);

    // Quick level 0 -> 90, level 2 -> 10, other levels 50; custom: the ratio when it is in
    // 1..100, else 50; any other model 50.
    static int StrengthFor(const pressa::document::CDocMissionSettings& settings);

    COfficePackageCompressor compressor_;

protected:
    void Compress(const std::wstring& outputPath) override;
    void CancelCompression() override { compressor_.cancelFlag.store(true); }
    std::wstring StopText() const override { return {}; }
};

class COfficeCompressController : public pressa::document::CDocCompressController {
public:
    explicit COfficeCompressController(pressa::mission::IMissionMessageSink* sink);
    // Saves the settings to the section of the page's document type.
    ~COfficeCompressController() override;

    pressa::mission::IMissionT<CDocInfoItem>* CreateMission(CDocInfoItem* record) override;

    COfficeOutParam param_;
    int docType_ = 0;  // 1 Word, 2 Excel, 3 PowerPoint; set by the page
};
