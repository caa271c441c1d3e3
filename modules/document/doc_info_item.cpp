/*
 * Fills a document record from its path and ends its life: the constructor sets the fields that
 * never change afterwards and opens the source, CloseSource drops that descriptor under the lock,
 * and Release clears listed and destroys the record only when free is set.
 */
#include "modules/document/doc_info_item.h"

#include <cwctype>

#include "services/paths.h"
#include "services/text.h"

CDocInfoItem::CDocInfoItem(const std::wstring& filePath, bool lowerCaseExtension) {
    title = GetFileTitleOf(filePath);
    extension = GetExtensionOf(filePath);
    if (lowerCaseExtension)
        for (auto& c : extension) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    // Only '/' is searched, so a path without one leaves fileName empty.
    const size_t slash = filePath.rfind(L'/');
    if (slash != std::wstring::npos) fileName = filePath.substr(slash + 1);
    sourceStream.open(PathToOs(filePath), std::ios::in | std::ios::binary);
    sourceSize = static_cast<int64_t>(QueryFileSize(filePath));
    sizeText = FormatFileSize(static_cast<uint64_t>(sourceSize));
    path = filePath;
}

void CDocInfoItem::CloseSource() {
    std::lock_guard<std::mutex> guard(lock);
    if (sourceStream.is_open()) sourceStream.close();
}

void CDocInfoItem::Release() {
    std::unique_lock<std::mutex> guard(lock);
    listed = false;
    if (!free) return;
    // The lock is a member of the record, so it is released before the record is deleted.
    guard.unlock();
    delete this;
}
