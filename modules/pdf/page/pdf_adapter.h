#pragma once
// CPPDFAdapter: the list of the PDF page; a file is refused only as a duplicate.
#include "modules/document/page/doc_list_adapter.h"

class CPPDFAdapter : public CPDocListAdapter {
public:
    CPPDFAdapter(const pressa::mission::MissionAdapterParts& parts,
                 pressa::document::CDocCompressController* controller);

    // The page's adapter maker (see MissionPageTraits<CDocInfoItem>).
    static CPDocListAdapter* Make(const pressa::mission::MissionAdapterParts& parts,
                                  pressa::document::CDocCompressController& controller);

protected:
    CDocInfoItem* MakeRecord(const std::wstring& path, int32_t& code, std::wstring& text) override;
};
