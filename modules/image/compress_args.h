#pragma once
// The image module's compression arguments and their settings file "config_img.ini"
// (section "IMGPARAM"): the saved copy (what the file holds) and the working copy (what the
// option panel edits), and the conversion settings of a run built from the working copy.
#include <cstdint>
#include <string>

#include "modules/image/image_options.h"
#include "modules/image/img_convert_param.h"
#include "services/ini.h"
#include "services/settings_table.h"

class CiCompressArgs {
public:
    CiCompressArgs();

    // "bmp" and "png" (any case) choose those formats; everything else JPEG.
    void SetFormatByExt(const std::wstring& ext);

    int32_t mode = 0;  // 0 fast, 1 scale, 2 pixels, 3 target size
    ImageFormatRow format;
    std::wstring formatUpper = L"JPG";
    std::wstring formatExt = L"jpg";
    int32_t formatId = 32;
    int32_t outputType = 0;  // 0: next to each source; otherwise into dir
    std::wstring dir;
    int32_t fastLevel = 0;
    int32_t ratioQuality = 30;
    double ratioSize = 1.0;
    int32_t pixelWidth = 100;
    int32_t pixelHeight = 100;
    int64_t fileSize = 204800;  // bytes
};

class CiFileArgCmps : public CFileIni {
public:
    // Binds to GetImageIniPath, loads it and copies the saved arguments into the working ones.
    CiFileArgCmps();

    // Reads the file into savedArgs; values outside the option panel's ranges are brought
    // into them (1..49999 pixels, 1..100 %, a target above 0).
    void Load();
    // Writes savedArgs; false when no file is bound.
    bool Save();
    void SetArgs(CiCompressArgs args) { savedArgs = std::move(args); }

    // Each answers true when the value equals the working one (nothing changes); otherwise
    // stores it, copies workArgs into savedArgs and answers false.
    bool SetRatioQuality(int32_t value);
    bool SetRatioSize(double fraction);
    bool SetPixelWidth(int32_t value);
    bool SetPixelHeight(int32_t value);
    bool SetFileSize(int64_t bytes);
    bool SetFormat(const std::wstring& ext);

    ImgConvertParam ToConvertParam() const;

    // The ranges of the option panel's value edits; a loaded scale or pixel count is brought
    // into its range (the quality is loaded as stored).
    static constexpr pressa::services::SettingRange kQualityRange{1, 100};
    static constexpr pressa::services::SettingRange kScalePercentRange{1, 100};
    static constexpr pressa::services::SettingRange kPixelRange{1, 49999};
    static constexpr int64_t kMaxTargetBytes = 4095LL * 1024 * 1024;

    CiCompressArgs savedArgs;
    CiCompressArgs workArgs;
};
