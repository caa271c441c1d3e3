/*
 * STabPage fills its parent both ways by default and keeps its title untranslated, so each
 * GetTitle translates it afresh.
 */
#include "platform/kit/tab_page.h"

#include "platform/kit/app.h"

namespace SOUI {

STabPage::STabPage() {
    layoutParam_.width = SLayoutSize(SLayoutSize::SIZE_MATCH_PARENT, SLayoutSize::px);
    layoutParam_.height = SLayoutSize(SLayoutSize::SIZE_MATCH_PARENT, SLayoutSize::px);
}

HRESULT STabPage::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    if (nameIn.Lowered() == L"title") {
        titleRaw_ = value;
        // The parent repaints because the tab control draws page titles in its headers.
        if (parent_) parent_->Invalidate();
        return S_OK;
    }
    return SWindow::SetAttribute(nameIn, value, bLoading);
}

SStringW STabPage::GetTitle() const {
    SStringW ctx = trCtx_;
    // The page's own translator context is used, or the container's when that is empty.
    if (ctx.empty() && container_) ctx = container_->GetTranslatorContext();
    return TR(titleRaw_, ctx);
}

void STabPage::SetTitle(const SStringW& t) {
    titleRaw_ = t;
    if (parent_) parent_->Invalidate();
}

}  // namespace SOUI
