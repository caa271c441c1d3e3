#pragma once
// CGGifCompressPart, the page of module 5: lists GIF animations, lets the user choose the
// colour level and the size ratio, and compresses each file as a GIF mission. The page manager
// builds it once with the main window and the part control "part_gif" (layout
// "layout:part_gif_compress").
#include <map>
#include <string>
#include <vector>

#include "modules/gif/gif_controller.h"
#include "modules/mission/page/mission_compress_part.h"
#include "ui/step_edit.h"

class CGGifCompressPart : public CMissionCompressPart {
public:
    // Longest path the page takes, in UTF-16 units.
    static constexpr size_t kMaxPathLength = 260;

    CGGifCompressPart(SDlgBaseWnd* hostWnd, SCtrlPart* partCtrl);
    ~CGGifCompressPart() override;

    CGGifCompressControler& GetController() { return gifController_; }
    CGGifOutParam& GetParam() { return gifController_.GetParam(); }

    // The page's test of a path: a ".gif" name (any case) of at most 260 UTF-16 units.
    static bool IsAcceptedPath(const std::wstring& path, std::wstring& reason);

protected:
    pressa::ui::OutDirFields OutDir() override;
    void SaveSettings() override;
    bool AcceptsPath(const std::wstring& path, std::wstring& reason) override;
    std::vector<pressa::services::FileTypeFilter> FileTypes() override;
    void OnFirstInit() override;
    void OnEveryInit() override;
    std::map<std::wstring, std::wstring> UsageValues(CPInfoItem* item) override;

    bool OnCompressLevelChange(SOUI::EventArgs* e);

private:
    CGGifCompressControler gifController_;
    // The size ratio ("edit_wantpixel" with its arrows).
    pressa::ui::CStepEdit pixRatio_;
};
