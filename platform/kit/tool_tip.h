#pragma once
// What a host window tells its tooltip: the element (or part of one) under the mouse and its
// tip, and the mouse messages to relay.
#include "platform/kit/msgloop.h"
#include "platform/kit/types.h"

namespace SOUI {

struct TIPID {
    DWORD dwHi = 0;   // the element's SWND
    DWORD dwLow = 0;  // a sub-id
    bool operator==(const TIPID& o) const { return dwHi == o.dwHi && dwLow == o.dwLow; }
};

// The tooltip of a host: told when the element under the mouse (or its tip) changes, shown
// the host's mouse messages, and asked as a message filter of the host's loop.
struct IToolTip : public IMessageFilter {
    virtual void UpdateTip(const TIPID& id, CRect rc, LPCWSTR pszTip, int nScale) = 0;
    virtual void ClearTip() = 0;
    virtual void RelayEvent(const MSG* pMsg) = 0;
};

}  // namespace SOUI
