#include "modules/pdf/page/pdf_adapter.h"

CPPDFAdapter::CPPDFAdapter(const pressa::mission::MissionAdapterParts& parts,
                           pressa::document::CDocCompressController* controller)
    : CPDocListAdapter(parts, controller) {}

CPDocListAdapter* CPPDFAdapter::Make(const pressa::mission::MissionAdapterParts& parts,
                                     pressa::document::CDocCompressController& controller) {
    return new CPPDFAdapter(parts, &controller);
}

CDocInfoItem* CPPDFAdapter::MakeRecord(const std::wstring& path, int32_t&, std::wstring&) {
    // The PDF list keeps the extension as written.
    return new CDocInfoItem(path, false);
}
