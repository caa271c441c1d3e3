/*
 * Binds the PDF page's options to the settings file of module "module-pdf" and keeps them in
 * section "PDF". Load and Save both set that section before touching the file, and Load applies
 * the range table only after the options are read.
 */
#include "modules/pdf/pdf_out_param.h"

#include "services/paths.h"

using pressa::services::BindModuleSettingsFile;
using pressa::services::ModuleSettingsFolder;
using pressa::services::WithoutDataFolder;

namespace {
constexpr wchar_t kModule[] = L"module-pdf";
constexpr wchar_t kSection[] = L"PDF";
}  // namespace

CPDFOutParam::CPDFOutParam() { BindModuleSettingsFile(*this, kModule, WithoutDataFolder::StayUnbound); }

std::wstring CPDFOutParam::GetFolder() { return ModuleSettingsFolder(kModule); }

void CPDFOutParam::EnsureFolder() {
    const std::wstring folder = GetFolder();
    // An empty folder name is skipped, so nothing is created then.
    if (!folder.empty()) ::EnsureFolder(folder);
}

void CPDFOutParam::Load() {
    section = kSection;
    ReadOptions();
    ApplyRangeTable();
}

void CPDFOutParam::Save() {
    section = kSection;
    WriteOptions();
}
