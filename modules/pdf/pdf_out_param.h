#pragma once
// The options of the PDF page, in section "PDF" of "module-pdf/config.ini" under the data
// folder.
#include <string>

#include "modules/document/doc_out_param.h"

class CPDFOutParam : public pressa::document::CDocOutParamBase {
public:
    // Defaults, the module folder made, the object bound to its file. Destroying it saves
    // nothing.
    CPDFOutParam();

    // Reads section "PDF" and applies the range table.
    void Load();
    // Writes section "PDF".
    void Save();

    // The data folder + "module-pdf/".
    static std::wstring GetFolder();
    static void EnsureFolder();
};
