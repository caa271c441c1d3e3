#pragma once
// Drives host windows the way a user would, for tests on the headless host: finds elements
// by name, clicks, hovers, types, drops files, runs the loop and takes pictures.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/kit/host_dialog.h"
#include "platform/kit/host_wnd.h"
#include "platform/kit/native.h"

namespace pressa::kit {

class TestDriver {
public:
    explicit TestDriver(SOUI::SHostWnd* host) : host_(host) {}

    SOUI::SHostWnd* host() const { return host_; }
    // The element with that name anywhere in the host's tree (null when none).
    SOUI::SWindow* Find(const SOUI::SStringW& name) const;
    // The centre of an element in client coordinates (after pending layout).
    SOUI::CPoint CenterOf(SOUI::SWindow* w) const;

    // Input: each answers false when the element is missing or not visible.
    bool Click(const SOUI::SStringW& name);
    bool Click(SOUI::SWindow* w);
    bool ClickAt(SOUI::CPoint pt);
    bool DoubleClick(const SOUI::SStringW& name);
    bool RightClick(const SOUI::SStringW& name);
    bool Hover(const SOUI::SStringW& name);
    bool MoveTo(SOUI::CPoint pt);
    void Leave();
    bool Drag(SOUI::CPoint from, SOUI::CPoint to);
    bool Wheel(const SOUI::SStringW& name, int notches);  // positive: up
    // A key press and release (with ACCEL_* modifiers), then the characters of text.
    void Key(UINT vk, DWORD modifiers = 0);
    void Type(const SOUI::SStringW& text);
    // Drags files onto an element: enter and over, then drop (or leave when drop is false).
    // Answers the effect the target gave.
    DWORD DropFiles(const SOUI::SStringW& name, const std::vector<SOUI::SStringW>& paths, bool drop = true);
    DWORD DragFilesOver(SOUI::CPoint pt, const std::vector<SOUI::SStringW>& paths);
    void DragLeave();

    // Picture of the whole window.
    SOUI::IBitmap* Render() const { return host_->RenderToBitmap(); }
    bool Snapshot(const std::string& utf8PngPath) const { return host_->Snapshot(utf8PngPath); }

    // The loop of the interface thread.
    static void RunUntilIdle();
    static bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds guard = std::chrono::seconds(30));
    // The next modal dialog calls `answer` from inside its loop.
    static void AnswerNextModal(std::function<void(SOUI::SHostDialog*)> answer);
    // Finds a host by its layout name or its title.
    static SOUI::SHostWnd* FindHost(const SOUI::SStringW& nameOrTitle);

private:
    SOUI::SHostWnd* host_;
};

}  // namespace pressa::kit
