#pragma once
// The drop target of a page's drop area: every drag shows the link effect, and the handler
// hears of the drag entering and leaving and of the dropped paths (null when the dropped
// data held no file list).
#include "platform/kit/window.h"
#include "ui/compress_part.h"

namespace pressa::image {

class PageDropTarget : public SOUI::TObjRefImpl<SOUI::IDropTarget> {
public:
    explicit PageDropTarget(IFileDropHandler* handler) : handler_(handler) {}

    HRESULT DragEnter(SOUI::IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) override;
    HRESULT DragOver(DWORD keyState, POINTL pt, DWORD* effect) override;
    HRESULT DragLeave() override;
    HRESULT Drop(SOUI::IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) override;

private:
    IFileDropHandler* handler_;  // not owned
};

}  // namespace pressa::image
