/*
 * Forwards OLE drag events over the audio page's list area to the page's drop handler and offers a
 * link effect on enter, over and drop. Each method checks the handler first, so a page that has
 * detached itself is simply not called.
 */
#include "modules/audio/page/page_drop_target.h"

#include <string>
#include <vector>

namespace pressa::audio {

HRESULT PageDropTarget::DragEnter(SOUI::IDataObject*, DWORD, POINTL pt, DWORD* effect) {
    if (effect) *effect = DROPEFFECT_LINK;
    if (handler_) {
        handler_->point = SOUI::CPoint(pt.x, pt.y);
        handler_->OnDragEnter();
    }
    return S_OK;
}

HRESULT PageDropTarget::DragOver(DWORD, POINTL, DWORD* effect) {
    if (effect) *effect = DROPEFFECT_LINK;
    return S_OK;
}

HRESULT PageDropTarget::DragLeave() {
    if (handler_) handler_->OnDragLeave();
    return S_OK;
}

HRESULT PageDropTarget::Drop(SOUI::IDataObject* data, DWORD, POINTL pt, DWORD* effect) {
    SOUI::HDROP drop = data ? data->GetHDrop() : nullptr;
    // The point is stored before OnDrop on both paths, so the handler can read where the drop
    // landed. Without a file list the handler still hears of the drop, with null paths, and
    // S_FALSE is answered.
    if (handler_) handler_->point = SOUI::CPoint(pt.x, pt.y);
    if (!drop) {
        if (handler_) handler_->OnDrop(nullptr);
        return S_FALSE;
    }
    // The dropped paths are copied into a local vector that lives only for the OnDrop call.
    const std::vector<std::wstring> paths(drop->paths.begin(), drop->paths.end());
    if (handler_) handler_->OnDrop(&paths);
    if (effect) *effect = DROPEFFECT_LINK;
    return S_OK;
}

}  // namespace pressa::audio
