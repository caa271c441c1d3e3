#pragma once
// CPOfficeAdapter: the list of the Word, Excel and PowerPoint pages; a new file must pass the
// Office package test before it is listed.
#include "modules/document/page/doc_list_adapter.h"

class CPOfficeAdapter : public CPDocListAdapter {
public:
    using CPDocListAdapter::CPDocListAdapter;

protected:
    // A package that fails CheckOfficePackage gives its code and reason.
    CDocInfoItem* MakeRecord(const std::wstring& path, int32_t& code, std::wstring& text) override;
};
