#pragma once
// CDropTarget: the drop target that the main window registers for its home tiles and each
// module page for its drop area. It takes every drag as a link and hands the dropped paths to
// its handler; the host delivers file drops (text/uri-list) as a list of paths.
#include "platform/kit/window.h"
#include "ui/compress_part.h"

class CDropTarget : public SOUI::TObjRefImpl<SOUI::IDropTarget> {
public:
    // The handler is not owned; the registrations hold the target, so a handler that goes
    // away before its window tree detaches itself with SetHandler(nullptr).
    explicit CDropTarget(IFileDropHandler* handler) : handler_(handler) {}

    void SetHandler(IFileDropHandler* handler) { handler_ = handler; }
    IFileDropHandler* GetHandler() const { return handler_; }

    // Effect: link. The point goes to the handler before OnDragEnter.
    HRESULT DragEnter(SOUI::IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) override;
    HRESULT DragOver(DWORD keyState, POINTL pt, DWORD* effect) override;
    HRESULT DragLeave() override;
    // The dropped paths, or null when the data held no file list (then S_FALSE).
    HRESULT Drop(SOUI::IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) override;

private:
    IFileDropHandler* handler_;
};
