#pragma once
// The options of one Office page (Word, Excel or PowerPoint), in the section of its document
// type of "module-office/config.ini" under the data folder.
#include <string>

#include "modules/document/doc_out_param.h"

class COfficeOutParam : public pressa::document::CDocOutParamBase {
public:
    // Defaults, the module folder made, the object bound to its file.
    COfficeOutParam();
    // Saves to the section of the stored document type.
    ~COfficeOutParam() override;

    // Stores the type; for 1, 2 or 3 reads that section ("WORD", "EXCEL", "POWERPOINT");
    // applies the range table in every case.
    void Load(int docType);
    // A non-zero argument (or any argument while none is stored) becomes the stored type;
    // writes the section of the stored type when it is 1, 2 or 3.
    void Save(int docType);

    // The data folder + "module-office/".
    static std::wstring GetFolder();
    static void EnsureFolder();

    int documentType = 0;  // 0 none, 1 Word, 2 Excel, 3 PowerPoint
};

namespace pressa::office {

// The section of a document type; null for any other type.
const wchar_t* OfficeSectionOf(int docType);

}  // namespace pressa::office
