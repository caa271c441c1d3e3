#pragma once
// COfficeCompressPart: the page of the Word (module 7), Excel (8) and PowerPoint (6) modules.
// The page manager builds one on each of the part controls "part_word", "part_excel" and
// "part_ppt" (layout "layout:part_office_compress") and gives it its document type at once.
// It lists the packages of its type, lets the user choose the mode, the strength or the
// quality ratio and the output folder, and recompresses the pictures inside each package as a
// document mission.
#include <map>
#include <string>
#include <vector>

#include "modules/document/page/doc_compress_part.h"
#include "modules/office/office_compress_controller.h"
#include "ui/step_edit.h"

class COfficeCompressPart : public CDocCompressPart {
public:
    // Before SetDocType: a type the page does not know.

    COfficeCompressPart(SDlgBaseWnd* hostWnd, SCtrlPart* partCtrl);
    ~COfficeCompressPart() override;

    // 1 Word, 2 Excel, 3 PowerPoint: selects the module and loads that type's settings.
    void SetDocType(int docType);
    int GetDocType() const { return docType_; }

    COfficeCompressController& GetController() { return officeController_; }
    pressa::document::CDocOutParamBase& GetParam() override { return officeController_.param_; }

    // The module id of a document type (7, 8, 6; 9 for any other).
    static pressa::ui::ModuleId ModuleIdOf(int docType);

protected:
    void SaveSettings() override;
    bool AcceptsPath(const std::wstring& path, std::wstring& reason) override;
    std::vector<pressa::services::FileTypeFilter> FileTypes() override;
    void OnFirstInit() override;
    DocUsageValues Usage() const override;

private:
    COfficeCompressController officeController_;
    int docType_ = 0;
    // The quality ratio ("editOfficeCompressRatio" with its step buttons).
    pressa::ui::CStepEdit ratio_;
};
