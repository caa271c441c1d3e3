/*
 * Shows the audio page's message boxes through SDlgTipChina. The title and buttons are translated,
 * and the lines too unless AsIs is asked for.
 */
#include "modules/audio/page/audio_tip.h"

#include "services/text.h"
#include "ui/tip_china.h"

using pressa::services::TranslateText;

namespace pressa::audio {

int ShowAudioTip(const std::wstring& title, const std::vector<std::wstring>& lines, const std::wstring& okText,
                 const std::wstring& noText, TipText mode) {
    // Empty texts skip translation, so an empty second-button text stays empty.
    auto tr = [](const std::wstring& text) { return text.empty() ? text : TranslateText(L"text", text.c_str()); };
    SDlgTipChina box(tr(title), tr(okText), tr(noText));
    for (const std::wstring& line : lines)
        for (const std::wstring& piece : SplitString(mode == TipText::Translated ? tr(line) : line, L"\n"))
            box.AddText(piece);
    return static_cast<int>(box.DoModalOnTop());
}

void ShowMissingFileTip() {
    // AsIs keeps this line untranslated, while the title and OK text are still translated.
    ShowAudioTip(L"提示", {L"文件不存在；文件可能被删除/重命名\n或被移动到其他路径"}, L"确认", L"", TipText::AsIs);
}

}  // namespace pressa::audio
