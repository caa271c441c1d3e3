#include "modules/office/page/office_adapter.h"

#include "modules/office/office_package_compressor.h"

CPOfficeAdapter::CPOfficeAdapter(const pressa::mission::MissionAdapterParts& parts,
                                 pressa::document::CDocCompressController* controller)
    : CPDocListAdapter(parts, controller) {}

CPDocListAdapter* CPOfficeAdapter::Make(const pressa::mission::MissionAdapterParts& parts,
                                        pressa::document::CDocCompressController& controller) {
    return new CPOfficeAdapter(parts, &controller);
}

CDocInfoItem* CPOfficeAdapter::MakeRecord(const std::wstring& path, int32_t& code, std::wstring& text) {
    int checkCode = 0;
    if (!CheckOfficePackage(path, checkCode, text)) {
        code = checkCode;
        return nullptr;
    }
    return new CDocInfoItem(path);
}
