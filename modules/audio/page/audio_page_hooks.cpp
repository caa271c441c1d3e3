/*
 * Holds two replaceable hooks, the result box and the file revealer, each in a function-local
 * static std::function. Setting a hook replaces it, and an empty one brings back the default:
 * SDlgTipChina with centred text for the box, SelectInExplorer for the revealer.
 */
#include "modules/audio/page/audio_page_hooks.h"

#include "services/app_messages.h"
#include "services/paths.h"
#include "ui/tip_china.h"

namespace pressa::audio {
namespace {

ResultBox& InstalledBox() {
    // Function-local statics are built on first use, so a hook set early still lands in a
    // constructed object.
    static ResultBox box;
    return box;
}

FileRevealer& InstalledRevealer() {
    static FileRevealer revealer;
    return revealer;
}

}  // namespace

void SetResultBox(ResultBox box) { InstalledBox() = std::move(box); }

int ShowResultBox(HWND owner, int mode, const std::wstring& text1, const std::wstring& text2, const std::wstring& title,
                  const std::wstring& okText, const std::wstring& cancelText) {
    if (InstalledBox()) return InstalledBox()(owner, mode, text1, text2, title, okText, cancelText);
    SDlgTipChina box(title, text1, text2, SOUI::SStringW(), okText, cancelText);
    box.centerText = 1;
    return static_cast<int>(box.DoModal(owner));
}

void SetFileRevealer(FileRevealer revealer) { InstalledRevealer() = std::move(revealer); }

void RevealFile(HWND owner, const std::wstring& path) {
    if (InstalledRevealer()) InstalledRevealer()(owner, path);
    else SelectInExplorer(owner, path);
}

}  // namespace pressa::audio
