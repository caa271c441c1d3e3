#pragma once
// CDropTarget: the drop target of a page's drop area (and of the main window's tiles). It
// answers the link effect to every drag, forwards drag enter and leave to its handler and
// hands the dropped paths (or null, when the dragged data held no file list) to the handler's
// OnDrop.
#include <vector>

#include "platform/kit/window.h"
#include "ui/compress_part.h"

class CDropTarget : public SOUI::TObjRefImpl<SOUI::IDropTarget> {
public:
    // One reference for the creator; the handler is not owned.
    explicit CDropTarget(IFileDropHandler* handler) : handler_(handler) {}

    // The handler goes away before the windows that hold this target: drops are ignored from
    // now on.
    void Detach() { handler_ = nullptr; }
    IFileDropHandler* GetHandler() const { return handler_; }

    HRESULT DragEnter(SOUI::IDataObject* data, DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) override;
    HRESULT DragOver(DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) override;
    HRESULT DragLeave() override;
    // S_FALSE, and OnDrop(null), when the data held no file list.
    HRESULT Drop(SOUI::IDataObject* data, DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) override;

private:
    IFileDropHandler* handler_;
};
