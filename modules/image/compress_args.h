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

    // Reads the file into savedArgs; a scale, pixel count or target outside the option panel's
    // range is brought into it by its row's rule.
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

    // The ranges of the option panel's edits, as the settings rows give them: a number's, the
    // scale's in whole percent, the target size's in bytes.
    static pressa::services::SettingRange RangeOf(int32_t CiCompressArgs::*member);
    static pressa::services::SettingRange RangeOf(double CiCompressArgs::*member);
    static pressa::services::WideSettingRange RangeOf(int64_t CiCompressArgs::*member);

    CiCompressArgs savedArgs;
    CiCompressArgs workArgs;
};
