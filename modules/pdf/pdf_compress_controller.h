#pragma once
// The PDF page's controller and the per-file mission: the same start operations as the
// Office controller; a mission turns the page's settings into a pdfwrite preset and a colour
// image resolution and runs the Ghostscript compressor.
#include "modules/document/doc_mission.h"
#include "modules/pdf/pdf_gs_compressor.h"
#include "modules/pdf/pdf_out_param.h"

namespace pressa::pdf {

struct CPDFGsParams {
    int resolution;
    int presetType;  // 1 "/screen", 0 "/default"
};

}  // namespace pressa::pdf

class CPDFCompressMission : public pressa::document::CDocCompressMission {
public:
    CPDFCompressMission(CDocInfoItem* record, const pressa::document::CDocMissionSettings& settings);

    // The preset and resolution table of the page's settings.
    static pressa::pdf::CPDFGsParams ParamsFor(const pressa::document::CDocMissionSettings& settings);

    CPDFGsCompressor compressor_;

protected:
    void Compress(const std::wstring& outputPath) override;
    void CancelCompression() override { compressor_.Cancel(); }
    std::wstring StopText() const override;
};

class CPDFCompressController : public pressa::document::CDocCompressController {
public:
    explicit CPDFCompressController(pressa::mission::IMissionMessageSink* sink);
    // Saves the settings.
    ~CPDFCompressController() override;

    pressa::mission::IMissionT<CDocInfoItem>* CreateMission(CDocInfoItem* record) override;

    CPDFOutParam param_;
};
