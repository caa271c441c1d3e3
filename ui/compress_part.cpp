#include "ui/compress_part.h"

#include "ui/edit_ex.h"

void ILoadingFilePart::AddPath(const std::wstring& reason, const std::wstring& path) {
    failures[reason].push_back(path);
}

SCtrlEditEx* ICompressPart::FindChild(const SOUI::SStringW& name) const {
    return partCtrl_ ? partCtrl_->FindChildByName2<SCtrlEditEx>(name) : nullptr;
}
