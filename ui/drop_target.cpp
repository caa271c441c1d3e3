/*
 * Offers the link effect for every drag, records the drag point on the handler before forwarding
 * enter and drop, and copies the dropped file list into wide strings for the handler.
 */
#include "ui/drop_target.h"

HRESULT CDropTarget::DragEnter(SOUI::IDataObject*, DWORD, POINTL pt, DWORD* pdwEffect) {
    if (pdwEffect) *pdwEffect = DROPEFFECT_LINK;
    if (handler_) {
        handler_->point = SOUI::CPoint(pt.x, pt.y);
        handler_->OnDragEnter();
    }
    return S_OK;
}

HRESULT CDropTarget::DragOver(DWORD, POINTL, DWORD* pdwEffect) {
    if (pdwEffect) *pdwEffect = DROPEFFECT_LINK;
    return S_OK;
}

HRESULT CDropTarget::DragLeave() {
    if (handler_) handler_->OnDragLeave();
    return S_OK;
}

HRESULT CDropTarget::Drop(SOUI::IDataObject* data, DWORD, POINTL pt, DWORD* pdwEffect) {
    SOUI::HDROP drop = data ? data->GetHDrop() : nullptr;
    // The point is stored before the null check, so OnDrop(nullptr) also sees where the drop
    // happened.
    if (handler_) handler_->point = SOUI::CPoint(pt.x, pt.y);
    if (!drop) {
        if (handler_) handler_->OnDrop(nullptr);
        return S_FALSE;
    }
    std::vector<std::wstring> paths;
    paths.reserve(drop->paths.size());
    for (const SOUI::SStringW& p : drop->paths) paths.emplace_back(p.c_str());
    if (handler_) handler_->OnDrop(&paths);
    if (pdwEffect) *pdwEffect = DROPEFFECT_LINK;
    return S_OK;
}
