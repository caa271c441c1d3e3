/*
 * Keeps the image compression arguments in the settings file. Load reads kRows into savedArgs,
 * applies each row's range rule and resolves the stored format text to a writable format row; Save
 * writes savedArgs back. The option panel edits workArgs through the Set methods, which copy the
 * whole working set into savedArgs on each change, so a later Save writes what was edited.
 * ToConvertParam turns workArgs into the settings of one run.
 */
#include "modules/image/compress_args.h"

#include <functional>

#include "modules/image/file_list.h"
#include "services/global_setting.h"
#include "services/paths.h"

using pressa::services::ApplySettingRanges;
using pressa::services::CappedWideSetting;
using pressa::services::ClampedPercentSetting;
using pressa::services::ClampedSetting;
using pressa::services::NumberSetting;
using pressa::services::OfferedSetting;
using pressa::services::ReadSettingRows;
using pressa::services::SettingRange;
using pressa::services::SettingRow;
using pressa::services::TextSetting;
using pressa::services::WholePercent;
using pressa::services::WideSettingRange;
using pressa::services::WriteSettingRows;

namespace {

constexpr wchar_t kSection[] = L"IMGPARAM";
constexpr SettingRange kPixels{1, 49999};

// In the order of the file. A mode or level is loaded as stored (a run takes one outside its
// range as the first), and so is the quality (no run reads it); a scale or pixel
// count outside its edit's range is brought to the bound; a target of no bytes goes back to
// 200 KiB, one above 4095 MB down to it.
constexpr SettingRow<CiCompressArgs> kRows[] = {
    TextSetting(L"dir", &CiCompressArgs::dir),
    NumberSetting(L"outputType", &CiCompressArgs::outputType),
    TextSetting(L"format", &CiCompressArgs::formatExt),
    OfferedSetting(L"mode", &CiCompressArgs::mode, 0, 3),
    OfferedSetting(L"fast_quality", &CiCompressArgs::fastLevel, 0, 2),
    OfferedSetting(L"ratio_quality", &CiCompressArgs::ratioQuality, 1, 100),
    ClampedPercentSetting(L"ratio_size", &CiCompressArgs::ratioSize, 1, 100),
    ClampedSetting(L"pixel_width", &CiCompressArgs::pixelWidth, kPixels.min, kPixels.max),
    ClampedSetting(L"pixel_height", &CiCompressArgs::pixelHeight, kPixels.min, kPixels.max),
    CappedWideSetting(L"filesize", &CiCompressArgs::fileSize, 204800, 1, 4095LL * 1024 * 1024),
};

}  // namespace

// Starts on the format row of id 32 (jpg) and the desktop folder with a trailing '/'; the three
// format fields are copied from that row so they agree with it.
CiCompressArgs::CiCompressArgs()
    : format(CiImageOptions::GetInstance().FindFormat(32)), dir(GetDesktopFolder() + L"/") {
    formatUpper = format.extUpper;
    formatExt = format.ext;
    formatId = format.id;
}

// Lower-cases first, so "PNG" picks id 62 and "Bmp" picks id 6; any other text, even a writable
// extension such as "webp", picks 32. The id and both names then come from the row found.
void CiCompressArgs::SetFormatByExt(const std::wstring& ext) {
    const std::wstring lower = ToLowerCopy(ext);
    const int32_t id = lower == L"bmp" ? 6 : lower == L"png" ? 62 : 32;
    format = CiImageOptions::GetInstance().FindFormat(id);
    formatId = format.id;
    formatExt = format.ext;
    formatUpper = format.extUpper;
}

// The folder is created before binding so that Save has somewhere to write; workArgs starts as a
// copy of what was loaded.
CiFileArgCmps::CiFileArgCmps() {
    const std::wstring ini = GetImageIniPath();
    CreateFolderPath(GetFolderOfPath(ini));
    SetFile(ini);
    Load();
    workArgs = savedArgs;
}

void CiFileArgCmps::Load() {
    // Resets to the constructor's values first, so reading starts from known defaults.
    savedArgs = CiCompressArgs();
    CiCompressArgs& a = savedArgs;
    section = kSection;
    ReadSettingRows(*this, a, kRows);
    ApplySettingRanges(a, kRows);
    // The stored format counts only when it names a writable row exactly; otherwise JPEG is
    // written and the text is kept for the next save.
    ImageFormatRow row = CiImageOptions::GetInstance().FindFormat(32);
    // The match is exact and case-sensitive against the lower-case table: a stored "PNG" finds no
    // row, so id 32 and "JPG" are used while formatExt keeps "PNG".
    for (const auto& w : CiImageOptions::GetInstance().GetWritableFormats()) {
        if (w.ext == a.formatExt) {
            row = w;
            break;
        }
    }
    a.formatId = row.id;
    a.formatUpper = row.extUpper;
    a.format = row;
    a.format.ext = a.formatExt;
}

bool CiFileArgCmps::Save() {
    if (path.empty()) return false;
    section = kSection;
    WriteSettingRows(*this, savedArgs, kRows);
    return true;
}

SettingRange CiFileArgCmps::RangeOf(int32_t CiCompressArgs::*member) {
    return pressa::services::RangeOf<CiCompressArgs>(kRows, member);
}

SettingRange CiFileArgCmps::RangeOf(double CiCompressArgs::*member) {
    return pressa::services::RangeOf<CiCompressArgs>(kRows, member);
}

WideSettingRange CiFileArgCmps::RangeOf(int64_t CiCompressArgs::*member) {
    return pressa::services::RangeOf<CiCompressArgs>(kRows, member);
}

namespace {

// Shared by the Set methods: same decides equality. Only on a change is the field stored and the
// whole working set copied over savedArgs, including edits to other fields.
template <class T, class Same>
bool SetWorking(CiFileArgCmps& self, T& field, T value, Same same) {
    if (same(field, value)) return true;
    field = value;
    self.savedArgs = self.workArgs;
    return false;
}

}  // namespace

bool CiFileArgCmps::SetRatioQuality(int32_t value) {
    return SetWorking(*this, workArgs.ratioQuality, value, std::equal_to<>());
}

// Compared by whole percent, so a fraction that gives the same percent leaves the stored one
// untouched and answers true.
bool CiFileArgCmps::SetRatioSize(double fraction) {
    return SetWorking(*this, workArgs.ratioSize, fraction,
                      [](double a, double b) { return WholePercent(a) == WholePercent(b); });
}

bool CiFileArgCmps::SetPixelWidth(int32_t value) {
    return SetWorking(*this, workArgs.pixelWidth, value, std::equal_to<>());
}

bool CiFileArgCmps::SetPixelHeight(int32_t value) {
    return SetWorking(*this, workArgs.pixelHeight, value, std::equal_to<>());
}

bool CiFileArgCmps::SetFileSize(int64_t bytes) {
    return SetWorking(*this, workArgs.fileSize, bytes, std::equal_to<>());
}

// Always copies and answers false, even for the format already chosen.
bool CiFileArgCmps::SetFormat(const std::wstring& ext) {
    workArgs.SetFormatByExt(ext);
    savedArgs = workArgs;
    return false;
}

ImgConvertParam CiFileArgCmps::ToConvertParam() const {
    const CiCompressArgs& a = workArgs;
    ImgConvertParam p;
    p.formatName = a.formatUpper;
    p.formatId = a.formatId;
    // Modes 1 to 3 keep factor 0.5, which gives quality 35; in the fast mode, level 1 gives 21,
    // level 2 gives 49 and any other level 35.
    double factor = 0.5;
    // Only the chosen mode's field is set; the rest keep ImgConvertParam's defaults (width and
    // height -1, scale 100, no target), so modes 0 and 3 resize nothing.
    switch (a.mode) {
        case 1:
            p.scalePercent = WholePercent(a.ratioSize);
            break;
        case 2:
            p.width = a.pixelWidth;
            p.height = a.pixelHeight;
            break;
        case 3:
            p.targetSize = a.fileSize;
            break;
        default:
            factor = a.fastLevel == 1 ? 0.3 : a.fastLevel == 2 ? 0.7 : 0.5;
            break;
    }
    p.quality = static_cast<int32_t>(factor * 70.0);
    p.outputFolder = a.dir;
    // outputType 0 (next to each source) becomes outputMode 1; anything else becomes 2 (into dir).
    p.outputMode = a.outputType != 0 ? 2 : 1;
    p.productSubFolder = GlobalSetting::Instance().doneCreatDir.load();
    return p;
}
