/*
 * Refuses an Office file unless the package test passes and hands back that test's code and
 * reason; otherwise returns a new record.
 */
#include "modules/office/page/office_adapter.h"

#include "modules/office/office_package_compressor.h"

CDocInfoItem* CPOfficeAdapter::MakeRecord(const std::wstring& path, int32_t& code, std::wstring& text) {
    int checkCode = 0;
    if (!CheckOfficePackage(path, checkCode, text)) {
        code = checkCode;
        return nullptr;
    }
    return new CDocInfoItem(path);
}
