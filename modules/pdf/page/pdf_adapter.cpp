#include "modules/pdf/page/pdf_adapter.h"

CDocInfoItem* CPPDFAdapter::MakeRecord(const std::wstring& path, int32_t&, std::wstring&) {
    // The PDF list keeps the extension as written.
    return new CDocInfoItem(path, false);
}
