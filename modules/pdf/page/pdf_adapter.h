#pragma once
// CPPDFAdapter: the list of the PDF page; a file is refused only as a duplicate.
#include "modules/document/page/doc_list_adapter.h"

class CPPDFAdapter : public CPDocListAdapter {
public:
    using CPDocListAdapter::CPDocListAdapter;

protected:
    CDocInfoItem* MakeRecord(const std::wstring& path, int32_t& code, std::wstring& text) override;
};
