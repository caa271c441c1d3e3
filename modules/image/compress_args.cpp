#include "modules/image/compress_args.h"

#include <algorithm>
#include <cmath>
#include <cwctype>

#include "modules/image/file_list.h"
#include "services/global_setting.h"
#include "services/paths.h"

namespace {

constexpr wchar_t kSection[] = L"IMGPARAM";
constexpr int64_t kDefaultTarget = 204800;

int32_t InRange(int32_t value, pressa::services::SettingRange range) { return std::clamp(value, range.min, range.max); }

int32_t WholePercent(double fraction) { return static_cast<int32_t>(std::lround(fraction * 100.0)); }

// The leading decimal number of a text (an optional sign, then digits), 0 when none.
int64_t LeadingInt64(const std::wstring& text) {
    size_t i = 0;
    while (i < text.size() && std::iswspace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        if (value > (INT64_MAX - 9) / 10) break;  // larger than any target anyway
        value = value * 10 + (text[i] - L'0');
    }
    return negative ? -value : value;
}

}  // namespace

CiCompressArgs::CiCompressArgs()
    : format(CiImageOptions::GetInstance().FindFormat(32)), dir(GetDesktopFolder() + L"/") {
    formatUpper = format.extUpper;
    formatExt = format.ext;
    formatId = format.id;
}

void CiCompressArgs::SetFormatByExt(const std::wstring& ext) {
    const std::wstring lower = ToLowerCopy(ext);
    const int32_t id = lower == L"bmp" ? 6 : lower == L"png" ? 62 : 32;
    format = CiImageOptions::GetInstance().FindFormat(id);
    formatId = format.id;
    formatExt = format.ext;
    formatUpper = format.extUpper;
}

CiFileArgCmps::CiFileArgCmps() {
    const std::wstring ini = GetImageIniPath();
    CreateFolderPath(GetFolderOfPath(ini));
    SetFile(ini);
    Load();
    workArgs = savedArgs;
}

void CiFileArgCmps::Load() {
    savedArgs = CiCompressArgs();
    CiCompressArgs& a = savedArgs;
    section = kSection;
    a.dir = GetStringEx(L"dir", a.dir);
    a.outputType = GetInt(L"outputType", a.outputType);
    a.formatExt = GetStringEx(L"format", a.formatExt);
    a.mode = GetInt(L"mode", a.mode);
    a.fastLevel = GetInt(L"fast_quality", a.fastLevel);
    a.ratioQuality = GetInt(L"ratio_quality", a.ratioQuality);
    a.ratioSize = InRange(GetInt(L"ratio_size", WholePercent(a.ratioSize)), kScalePercentRange) / 100.0;
    a.pixelWidth = InRange(GetInt(L"pixel_width", a.pixelWidth), kPixelRange);
    a.pixelHeight = InRange(GetInt(L"pixel_height", a.pixelHeight), kPixelRange);
    const std::wstring size = GetString(L"filesize", L"");
    if (!size.empty()) {
        const int64_t bytes = LeadingInt64(size);
        a.fileSize = bytes > 0 ? std::min(bytes, kMaxTargetBytes) : kDefaultTarget;
    }
    // The stored format counts only when it names a writable row exactly; otherwise JPEG is
    // written and the text is kept for the next save.
    ImageFormatRow row = CiImageOptions::GetInstance().FindFormat(32);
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
    const CiCompressArgs& a = savedArgs;
    section = kSection;
    WriteString(L"dir", a.dir.c_str());
    WriteInt(L"outputType", a.outputType);
    WriteString(L"format", a.formatExt.c_str());
    WriteInt(L"mode", a.mode);
    WriteInt(L"fast_quality", a.fastLevel);
    WriteInt(L"ratio_quality", a.ratioQuality);
    WriteInt(L"ratio_size", WholePercent(a.ratioSize));
    WriteInt(L"pixel_width", a.pixelWidth);
    WriteInt(L"pixel_height", a.pixelHeight);
    WriteString(L"filesize", std::to_wstring(a.fileSize).c_str());
    return true;
}

namespace {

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
    double factor = 0.5;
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
    p.outputMode = a.outputType != 0 ? 2 : 1;
    p.productSubFolder = GlobalSetting::Instance().doneCreatDir.load();
    return p;
}
