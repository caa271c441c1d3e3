/*
 * Each PDF row gets a CPDFCompressMission. The mission first checks the file, then maps the page's
 * mode and level or ratio to a pdfwrite preset and a colour image resolution through ParamsFor,
 * and runs CPDFGsCompressor with them. The compressor's callbacks feed the mission: page progress
 * becomes the row's progress, failures become the row's error, and a repaired success keeps its
 * note. The controller creates missions from its param_ and saves param_ when it is destroyed.
 */
#include "modules/pdf/pdf_compress_controller.h"

#include "services/text.h"

using pressa::document::CDocMissionSettings;
using pressa::mission::IMissionMessageSink;
using pressa::mission::IMissionT;
using pressa::pdf::CPDFGsParams;
using pressa::services::TranslateText;

CPDFCompressMission::CPDFCompressMission(CDocInfoItem* record, const CDocMissionSettings& settings)
    : CDocCompressMission(record, settings) {
    // Only the percentage is kept; the page number and the page count are dropped.
    compressor_.progressCallback = [this](double percent, int, int) { SetProgress(percent); };
    compressor_.errorCallback = [this](int code, std::wstring text, std::wstring) {
        // Asked now, while the partial output that filled a disk is still there.
        const std::wstring why = OutputFolderFailureText();
        SetError(code, why.empty() ? text : why);
    };
    // A success with a repair note (pages lost to a damaged source) keeps the note as the
    // row's text; the result code stays 0.
    compressor_.finishedCallback = [this](int code, std::wstring text, std::wstring) {
        // Two finishes set nothing here: a success without a repair, and a cancel (code -1).
        if (code == 0 && compressor_.repaired) SetError(0, text);
    };
}

// Mode 0 picks by level, mode 1 picks by ratio, and any other mode gives 72 with "/default". For
// example, mode 1 with ratio 50 gives 450 with "/screen".
CPDFGsParams CPDFCompressMission::ParamsFor(const CDocMissionSettings& s) {
    if (s.model == 0) {
        switch (s.level) {
            case 0:
                return {40, 1};
            case 1:
                return {450, 1};
            case 2:
                return {150, 0};
            default:
                return {600, 1};
        }
    }
    // Any ratio off the table, such as 30 or 35, falls to 550 with "/screen".
    if (s.model == 1) {
        switch (s.ratio) {
            case 10:
                return {150, 0};
            case 20:
                return {600, 1};
            case 40:
                return {500, 1};
            case 50:
                return {450, 1};
            case 60:
                return {400, 1};
            case 70:
                return {350, 1};
            case 80:
                return {300, 1};
            case 90:
                return {100, 1};
            case 100:
                return {40, 1};
            default:
                return {550, 1};
        }
    }
    return {72, 0};
}

std::wstring CPDFCompressMission::StopText() const { return TranslateText(L"text", L"用户停止"); }

void CPDFCompressMission::Compress(const std::wstring& outputPath) {
    int code = 0;
    std::wstring text;
    // A missing, unreadable or empty file fails here, before any compressor run, and its reason is
    // passed through TranslateText.
    if (!CheckPdfFile(record_->path, code, text)) {
        SetError(code, TranslateText(L"text", text.c_str()));
        return;
    }
    const CPDFGsParams params = ParamsFor(settings_);
    // The arguments go in the order preset type, then resolution, which is the reverse of the
    // struct's field order.
    compressor_.Run(record_->path, outputPath, params.presetType, params.resolution);
}

CPDFCompressController::CPDFCompressController(IMissionMessageSink* sink) : CDocCompressController(sink, param_) {}

CPDFCompressController::~CPDFCompressController() { param_.Save(); }

// Each mission gets settings built from param_ at the moment that row's mission is created.
IMissionT<CDocInfoItem>* CPDFCompressController::CreateMission(CDocInfoItem* record) {
    return WithRunFolders(new CPDFCompressMission(record, CDocMissionSettings::From(param_)));
}
