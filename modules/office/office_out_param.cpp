/*
 * Loads and saves one Office page's options in the section of the module's settings file named for
 * its document type. A type other than 1, 2 or 3 reads and writes no section.
 */
#include "modules/office/office_out_param.h"

#include "services/paths.h"

using pressa::office::OfficeSectionOf;
using pressa::services::BindModuleSettingsFile;
using pressa::services::ModuleSettingsFolder;
using pressa::services::WithoutDataFolder;

namespace {
constexpr wchar_t kModule[] = L"module-office";
}

namespace pressa::office {

const wchar_t* OfficeSectionOf(int docType) {
    switch (docType) {
        case 1:
            return L"WORD";
        case 2:
            return L"EXCEL";
        case 3:
            return L"POWERPOINT";
        default:
            return nullptr;
    }
}

}  // namespace pressa::office

COfficeOutParam::COfficeOutParam() { BindModuleSettingsFile(*this, kModule, WithoutDataFolder::StayUnbound); }

COfficeOutParam::~COfficeOutParam() { Save(documentType); }

std::wstring COfficeOutParam::GetFolder() { return ModuleSettingsFolder(kModule); }

// Nothing is created when the module folder comes back empty.
void COfficeOutParam::EnsureFolder() {
    const std::wstring folder = GetFolder();
    if (!folder.empty()) ::EnsureFolder(folder);
}

void COfficeOutParam::Load(int docType) {
    documentType = docType;
    if (const wchar_t* name = OfficeSectionOf(docType)) {
        section = name;
        ReadOptions();
    }
    // Applied even when no section was read, so an unknown type still goes through the range
    // table.
    ApplyRangeTable();
}

void COfficeOutParam::Save(int docType) {
    // Example: with Word stored, Save(0) keeps Word and writes WORD, while Save(3) switches to
    // PowerPoint. With nothing stored, Save(0) writes nothing.
    if (documentType == 0 || docType != 0) documentType = docType;
    if (const wchar_t* name = OfficeSectionOf(documentType)) {
        section = name;
        WriteOptions();
    }
}
