/*
 * Finds the resource folder and checks that it is complete. Candidates are tried in order, and the
 * first folder holding an index.xml wins. A file resource provider over that folder must then
 * resolve every required layout and global UI definition to an existing file. CheckInstallation
 * chains the two steps, so a missing folder and an incomplete one both give false.
 */
#include "app/program_resources.h"

#include <filesystem>

#include "platform/kit/app.h"
#include "services/paths.h"
#include "services/text.h"

namespace fs = std::filesystem;

namespace pressa::app {

namespace {

// What a complete set of resources holds, by type and name.
constexpr std::pair<const wchar_t*, const wchar_t*> kRequired[] = {
    {L"LAYOUT", L"XML_MAINWND"},       {L"LAYOUT", L"page_home"},
    {L"LAYOUT", L"page_moudle"},       {L"LAYOUT", L"XML_TIP"},
    {L"LAYOUT", L"XML_LOADINGFILES"},  {L"LAYOUT", L"XML_MODALDLG"},
    {L"UIDEFGLOBAL", L"global_skin"},  {L"UIDEFGLOBAL", L"global_style"},
    {L"UIDEFGLOBAL", L"global_color"}, {L"UIDEFGLOBAL", L"global_theme_style"},
};

// The folder is resolved through weakly_canonical, falling back to its lexical form on error. The
// path is inside when its relative form neither is empty nor starts with "..". For example,
// /b/tree/bin/app against /b/tree gives bin/app, which is inside; /opt/app gives ../../opt/app,
// which is outside.
bool IsInsideFolder(const fs::path& path, const fs::path& folder) {
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(folder, ec);
    const fs::path rel = path.lexically_normal().lexically_relative(ec ? folder.lexically_normal() : real);
    return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

std::string FindResourceFolder(const std::vector<std::string>& candidates) {
    for (const std::string& folder : candidates) {
        std::error_code ec;
        // The error_code overload turns a missing or unreadable folder into a plain miss instead
        // of an exception.
        if (!folder.empty() && fs::is_regular_file(fs::path(folder) / "index.xml", ec)) return folder;
    }
    return {};
}

std::string ProgramResourceFolder() {
    std::vector<std::string> candidates;
    std::wstring program;
    const bool known = GetModuleFilePath(program);
    const fs::path programPath(known ? PathToOs(program) : std::string());
    if (known)
        candidates.push_back(
            (programPath.parent_path() / ".." / "share" / "pressa" / "resources").lexically_normal().string());
#if defined(PRESSA_BUILD_RESOURCES) && defined(PRESSA_BUILD_TREE)
    // An installed program never falls back to a source tree that may change or go away.
    if (known && IsInsideFolder(programPath, PRESSA_BUILD_TREE)) candidates.push_back(PRESSA_BUILD_RESOURCES);
#endif
    return FindResourceFolder(candidates);
}

bool ResourcesComplete(const std::string& folder) {
    if (folder.empty()) return false;
    SOUI::SAutoRefPtr<SOUI::SResProviderFiles> provider;
    provider.Attach(new SOUI::SResProviderFiles);
    // A provider that cannot start on the folder counts as incomplete.
    if (!provider->Init(folder)) return false;
    for (const auto& [type, name] : kRequired) {
        const std::string path = provider->GetFilePath(type, name);
        std::error_code ec;
        // Each required type and name must resolve to an existing regular file; the first miss
        // ends the check.
        if (path.empty() || !fs::is_regular_file(path, ec)) return false;
    }
    return true;
}

}  // namespace pressa::app

// When no folder is found the empty name makes ResourcesComplete answer false.
bool CheckInstallation() { return pressa::app::ResourcesComplete(pressa::app::ProgramResourceFolder()); }
