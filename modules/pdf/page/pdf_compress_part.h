#pragma once
// CPDFCompressPart: the page of the PDF module (module 4), built once by the page manager on
// the part control "part_pdf" (layout "layout:part_pdf_compress"). It lists PDF documents,
// lets the user choose the mode, the strength or the quality ratio (a combo of 10 to 100) and
// the output folder, and rewrites each document through Ghostscript as a document mission.
#include <map>
#include <string>
#include <vector>

#include "modules/document/page/doc_compress_part.h"
#include "modules/pdf/pdf_compress_controller.h"

class CPDFCompressPart : public CDocCompressPart {
public:
    // Loads the settings.
    CPDFCompressPart(SDlgBaseWnd* hostWnd, SCtrlPart* partCtrl);
    ~CPDFCompressPart() override;

    CPDFCompressController& GetController() { return pdfController_; }
    pressa::document::CDocOutParamBase& GetParam() override { return pdfController_.param_; }

    // The page's test of a path: the extension after the name's last dot is "pdf" in any case.
    static bool IsAcceptedPath(const std::wstring& path);

protected:
    void SaveSettings() override;
    bool AcceptsPath(const std::wstring& path, std::wstring& reason) override;
    std::vector<pressa::services::FileTypeFilter> FileTypes() override;
    void OnFirstInit() override;
    bool RefreshesOutDirOnRevisit() const override { return false; }
    DocUsageValues Usage() const override { return {L"PDF", L"pdf"}; }

    // Item i stands for the ratio (i + 1) * 10.
    bool OnRatioSelChange(SOUI::EventArgs* e);

private:
    CPDFCompressController pdfController_;
};
