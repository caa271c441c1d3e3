/*
 * Lower-cases the extension GetExtensionOf returns and compares it exactly, so "Report.DOCX"
 * counts as Word while "a.doc" and "a.docm" do not.
 */
#include "services/office_file_types.h"

#include <cwctype>
#include <string_view>

#include "services/paths.h"

namespace {

bool HasExtension(const std::wstring& path, std::wstring_view wanted) {
    std::wstring ext = GetExtensionOf(path);
    for (wchar_t& c : ext) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return ext == wanted;
}

}  // namespace

bool IsWordFile(const std::wstring& path) { return HasExtension(path, L"docx"); }
bool IsExcelFile(const std::wstring& path) { return HasExtension(path, L"xlsx"); }
bool IsPowerPointFile(const std::wstring& path) { return HasExtension(path, L"pptx"); }
