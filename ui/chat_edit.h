#pragma once
// SChatEdit ("chatedit"): the kit's rich edit that tells when Enter is pressed (the edit
// still receives the key) and reports links (EN_LINK notifications).
#include "platform/kit/edit.h"

SEVENT_BEGIN(EventChatEditKeyReturn, 10000500, L"on_chatedit_key_return")
SEVENT_END()

class SChatEdit : public SOUI::SRichEdit {
    SOUI_CLASS_NAME(SChatEdit, SOUI::SRichEdit, L"chatedit")
public:
    SChatEdit();

protected:
    int OnCreate(void* p) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
};
