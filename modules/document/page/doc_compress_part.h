#pragma once
// CDocCompressPart: what the Word, Excel, PowerPoint and PDF pages share on top of the mission
// page: the document list, the settings' output folder, the mode combo (quick with a strength,
// or custom with a ratio) and the strength combo, and the usage event of a finished file. The
// Office and PDF pages add their controller, their test of a file and their ratio control.
#include <map>
#include <string>

#include "modules/document/doc_out_param.h"
#include "modules/document/page/doc_list_adapter.h"
#include "modules/mission/page/mission_compress_part.h"

// The names of a document page's own option controls.
struct DocPageOptionControls {
    const wchar_t* model;  // mode combo: 0 "快速压缩", 1 "自定义压缩"
    const wchar_t* level;  // strength combo: "高", "中", "低"
};

// The usage event's values of a page's finished files.
struct DocUsageValues {
    const wchar_t* module;  // "function_module"
    const wchar_t* format;  // "export_format" and "material_phonology"
};

class CDocCompressPart : public CMissionCompressPartT<CDocInfoItem> {
public:
    ~CDocCompressPart() override;

    virtual pressa::document::CDocOutParamBase& GetParam() = 0;

protected:
    CDocCompressPart(SDlgBaseWnd* hostWnd, SCtrlPart* partCtrl, pressa::ui::ModuleId moduleId,
                     MissionPageControls controls, DocPageOptionControls options);

    pressa::ui::OutDirFields OutDir() override;
    // The counts of the next result start from here (the page cannot be left, and so not come
    // back to, while its missions run).
    void OnEveryInit() override { summary_.Clear(); }
    std::map<std::wstring, std::wstring> UsageValues(CDocInfoItem* item) override;
    // The page's usage values (null texts: only "result" and "cause" go out).
    virtual DocUsageValues Usage() const = 0;

    // First OnInitDialog: fills, selects and subscribes the strength combo, then the mode combo.
    void InitModeAndLevel();
    bool OnModelSelChange(SOUI::EventArgs* e);
    bool OnLevelSelChange(SOUI::EventArgs* e);
    // Mode 0 shows the strength row (winCompressLevel), mode 1 the ratio row (winCompressRatio).
    void ShowModeRows(int model);
    // The hint under the drop button.
    void SetHint(const wchar_t* text);

    const DocPageOptionControls options_;
};

extern template class CMissionCompressPartT<CDocInfoItem>;
