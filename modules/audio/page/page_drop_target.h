#pragma once
// The drop target of the audio page's list area: every drag is taken as a link, and the page
// hears of the drag entering and leaving and of the dropped paths (null when the dropped data
// held no file list).
#include "platform/kit/window.h"
#include "ui/compress_part.h"

namespace pressa::audio {

class PageDropTarget : public SOUI::TObjRefImpl<SOUI::IDropTarget> {
public:
    explicit PageDropTarget(IFileDropHandler* handler) : handler_(handler) {}

    // The page goes before its registrations do: it detaches itself.
    void SetHandler(IFileDropHandler* handler) { handler_ = handler; }

    HRESULT DragEnter(SOUI::IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) override;
    HRESULT DragOver(DWORD keyState, POINTL pt, DWORD* effect) override;
    HRESULT DragLeave() override;
    HRESULT Drop(SOUI::IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) override;

private:
    IFileDropHandler* handler_;  // not owned
};

}  // namespace pressa::audio
