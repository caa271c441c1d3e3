/*
 * Declares the five document options once in a row table and routes reading, writing, range resets
 * and the ratio's range through that table, so the order, defaults and ranges are kept in one
 * place.
 */
#include "modules/document/doc_out_param.h"

#include "services/global_setting.h"
#include "services/paths.h"

using pressa::services::ApplySettingRanges;
using pressa::services::RangedSetting;
using pressa::services::ReadSettingRows;
using pressa::services::SettingRow;
using pressa::services::TextSetting;
using pressa::services::WriteSettingRows;

namespace pressa::document {

namespace {

// In the order of the file; outputdir has no range and is taken as stored.
constexpr SettingRow<CDocOutParamBase> kRows[] = {
    RangedSetting(L"model", &CDocOutParamBase::model, 0, 0, 1),
    RangedSetting(L"level", &CDocOutParamBase::level, 1, 0, 2),
    RangedSetting(L"ratio", &CDocOutParamBase::ratio, 50, 1, 100),
    TextSetting(L"outputdir", &CDocOutParamBase::outputdir),
    RangedSetting(L"outputType", &CDocOutParamBase::outputType, 0, 0, 1),
};

}  // namespace

// The default output folder is the desktop with a trailing '/', the same form outputdir keeps.
CDocOutParamBase::CDocOutParamBase() : outputdir(GetDesktopFolder() + L"/") {}

// Taken from the ratio row of kRows, so loading and the page's edit share the 1..100 range.
pressa::services::SettingRange CDocOutParamBase::RatioRange() {
    return pressa::services::RangeOf<CDocOutParamBase>(kRows, &CDocOutParamBase::ratio);
}

// Reading, writing and range resets all walk the same kRows in its order.
void CDocOutParamBase::ReadOptions() { ReadSettingRows(*this, kRows); }

void CDocOutParamBase::WriteOptions() { WriteSettingRows(*this, kRows); }

void CDocOutParamBase::ApplyRangeTable() { ApplySettingRanges(*this, kRows); }

}  // namespace pressa::document
