#pragma once
// The selection list file that a shell integration writes before it starts the program with
// a keyword and the list's name: one Base64 line per selected path, in the list folder under
// the data folder. The name comes from outside the program and is used only when it is a
// plain name of the form the integrations make.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace pressa::app {

// Failure reasons of the import report.
inline constexpr wchar_t kReasonUnsupported[] = L"不支持该文件格式";
inline constexpr wchar_t kReasonDuplicate[] = L"已存在重复文件";

// True for a name of ASCII letters and digits only (no separator, no dot), at most 255 long.
bool IsPlainListName(const std::wstring& name);

// The list folder: the data folder + "temp/". Empty when there is no data folder.
std::filesystem::path SelectionListFolder();

// Deletes the list file `name` when the name is plain and the file exists; true when one
// was deleted. A name that is not plain touches nothing.
bool DeleteSelectionList(const std::wstring& name);

struct SelectionListContent {
    std::vector<std::wstring> paths;        // accepted, in list order, each once
    std::vector<std::wstring> unsupported;  // too long for the system to open
    std::vector<std::wstring> duplicates;   // each repetition of an accepted path

    // A report is due for any unsupported path, or for three or more duplicates.
    bool NeedsReport() const { return !unsupported.empty() || duplicates.size() >= 3; }
    int FailureCount() const { return static_cast<int>(unsupported.size() + duplicates.size()); }
    // Reason -> paths, with the reasons that have paths.
    std::map<std::wstring, std::vector<std::wstring>> FailureMap() const;
    // "%d 个文件导入失败，请检查失败原因" with the failure count.
    std::wstring FailureMessage() const;
};

// Reads the list file `name` and deletes it. Blank lines and lines that do not decode are
// skipped. Nothing is read or deleted when the name is not plain or the file is missing.
SelectionListContent ReadSelectionList(const std::wstring& name);

}  // namespace pressa::app
