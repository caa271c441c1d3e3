/*
 * Locates, reads and deletes the selection list files that a shell integration leaves in the
 * "temp" folder under the data folder. Every entry point goes through ListFile, which accepts only
 * a plain ASCII alphanumeric name, so a name such as "../x" or "a.b" yields an empty path and
 * nothing is touched. ReadSelectionList decodes the file's text with the shell extension's decoder
 * and sorts each path into accepted, too long or repeated, then removes the file.
 * SelectionListContent then tells the caller whether a report is due and what it says.
 */
#include "app/handover/selection_list_file.h"

#include <climits>
#include <fstream>
#include <iterator>
#include <system_error>
#include <unordered_set>

#include "services/global_setting.h"
#include "services/text.h"
#include "shellext/selection_list.h"

namespace pressa::app {

namespace {

// Longest accepted name: 255 characters pass, 256 are refused.
constexpr size_t kMaxNameLength = 255;

bool IsAsciiAlnum(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9');
}

// The list file of a plain name; empty otherwise or without a data folder.
std::filesystem::path ListFile(const std::wstring& name) {
    // The name is checked before the data folder is looked up; an empty result means "no list" to
    // every caller.
    if (!IsPlainListName(name)) return {};
    std::filesystem::path folder = SelectionListFolder();
    if (folder.empty()) return {};
    // Plain names are ASCII, so the UTF-8 file name has exactly one byte per character.
    return folder / WStringToUtf8(name);
}

// A path the system cannot open: longer than PATH_MAX with its terminating zero.
bool IsTooLong(const std::wstring& path) { return PathToOs(path).size() >= PATH_MAX; }

}  // namespace

bool IsPlainListName(const std::wstring& name) {
    // Empty and over-long names fail first; then a single other character fails the name, such as
    // the dot in "a.b" or the slash in "a/b".
    if (name.empty() || name.size() > kMaxNameLength) return false;
    for (wchar_t c : name)
        if (!IsAsciiAlnum(c)) return false;
    return true;
}

std::filesystem::path SelectionListFolder() {
    try {
        // GetDataFolder may throw DataFolderError, which becomes the empty path that ListFile
        // treats as no folder.
        return std::filesystem::path(PathToOs(GetDataFolder())) / "temp";
    } catch (const pressa::services::DataFolderError&) {
        return {};
    }
}

bool DeleteSelectionList(const std::wstring& name) {
    const std::filesystem::path file = ListFile(name);
    if (file.empty()) return false;
    std::error_code ec;
    // With an error code, a missing file or a failed removal gives false instead of throwing.
    return std::filesystem::remove(file, ec);
}

std::map<std::wstring, std::vector<std::wstring>> SelectionListContent::FailureMap() const {
    std::map<std::wstring, std::vector<std::wstring>> reasons;
    // Only reasons that have paths get a key, so two empty lists give an empty map.
    if (!unsupported.empty()) reasons[kReasonUnsupported] = unsupported;
    if (!duplicates.empty()) reasons[kReasonDuplicate] = duplicates;
    return reasons;
}

std::wstring SelectionListContent::FailureMessage() const {
    return FormatWString(L"%d 个文件导入失败，请检查失败原因", FailureCount());
}

SelectionListContent ReadSelectionList(const std::wstring& name) {
    SelectionListContent content;
    const std::filesystem::path file = ListFile(name);
    if (file.empty()) return content;
    std::error_code ec;
    // Both checks share ec; an error in either reads as false, and the content comes back empty
    // with the file left in place.
    if (!std::filesystem::is_directory(file.parent_path(), ec) || !std::filesystem::is_regular_file(file, ec))
        return content;
    {
        // Scoped so that the stream is closed before the file is removed below.
        std::ifstream in(file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Holds accepted paths only; too-long paths are never inserted, so each repetition of one
        // goes to unsupported again.
        std::unordered_set<std::wstring> seen;
        for (std::wstring& path : pressa::shellext::DecodeSelectionList(text)) {
            if (path.empty()) continue;
            if (IsTooLong(path)) {
                content.unsupported.push_back(std::move(path));
            } else if (!seen.insert(path).second) {
                content.duplicates.push_back(std::move(path));
            } else {
                content.paths.push_back(std::move(path));
            }
        }
    }
    // Removed once read, even when no path was accepted; a failed removal is ignored through ec.
    std::filesystem::remove(file, ec);
    return content;
}

}  // namespace pressa::app
