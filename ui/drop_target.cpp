#include "ui/drop_target.h"

#include <string>
#include <vector>

HRESULT CDropTarget::DragEnter(SOUI::IDataObject*, DWORD, POINTL pt, DWORD* effect) {
    if (effect) *effect = DROPEFFECT_LINK;
    if (handler_) {
        handler_->point = SOUI::CPoint(pt.x, pt.y);
        handler_->OnDragEnter();
    }
    return S_OK;
}

HRESULT CDropTarget::DragOver(DWORD, POINTL, DWORD* effect) {
    if (effect) *effect = DROPEFFECT_LINK;
    return S_OK;
}

HRESULT CDropTarget::DragLeave() {
    if (handler_) handler_->OnDragLeave();
    return S_OK;
}

HRESULT CDropTarget::Drop(SOUI::IDataObject* data, DWORD, POINTL pt, DWORD* effect) {
    SOUI::HDROP drop = data ? data->GetHDrop() : nullptr;
    // The handler may end the drag's window (a modal tip, a page switch): keep this alive.
    SOUI::SAutoRefPtr<CDropTarget> self(this);
    if (!drop) {
        if (handler_) {
            handler_->point = SOUI::CPoint(pt.x, pt.y);
            handler_->OnDrop(nullptr);
        }
        return S_FALSE;
    }
    std::vector<std::wstring> paths;
    paths.reserve(drop->paths.size());
    for (const SOUI::SStringW& p : drop->paths) paths.emplace_back(p);
    if (effect) *effect = DROPEFFECT_LINK;
    if (handler_) {
        handler_->point = SOUI::CPoint(pt.x, pt.y);
        handler_->OnDrop(&paths);
    }
    return S_OK;
}
