/*
 * Maps shell keywords to module pages through a fixed table searched in order.
 */
#include "app/handover/shell_keyword.h"

namespace pressa::app {

namespace {

struct KeywordEntry {
    std::wstring_view keyword;
    std::optional<ModuleId> module;
};

// The "compresshere" entry carries no module, so it gives the same result as an unknown keyword.
constexpr KeywordEntry kKeywords[] = {
    {L"compressimage", ModuleId::Image}, {L"compressvideo", ModuleId::Video},
    {L"compressaudio", ModuleId::Audio}, {L"compresspdf", ModuleId::Pdf},
    {L"compressgif", ModuleId::Gif},     {L"compresspowerpoint", ModuleId::PowerPoint},
    {L"compressword", ModuleId::Word},   {L"compressexcel", ModuleId::Excel},
    {L"compresshere", std::nullopt},
};

}  // namespace

std::optional<ModuleId> ModuleForKeyword(std::wstring_view keyword) {
    for (const KeywordEntry& entry : kKeywords)
        if (entry.keyword == keyword) return entry.module;
    return std::nullopt;
}

}  // namespace pressa::app
