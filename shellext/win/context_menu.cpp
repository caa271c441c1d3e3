/*
 * Implements the classic context-menu handler. Initialize stores the selected paths from the data
 * object's file list. QueryContextMenu asks the menu model for entries and records each entry's
 * kind under its command offset. InvokeCommand maps the chosen offset back to a kind and launches
 * the compressor with the paths stored by Initialize.
 */
#include "shellext/win/context_menu.h"

#include <shellapi.h>

#include "shellext/win/launcher.h"

using pressa::shellext::kModeContextMenu;
using pressa::shellext::win::CreateComObject;
using pressa::shellext::win::ModuleInstance;

CContextMenuExt::CContextMenuExt() { model_.Init(ModuleInstance()); }

HRESULT CContextMenuExt::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
    return CreateComObject<CContextMenuExt>(outer, riid, ppv);
}

void* CContextMenuExt::FindInterface(REFIID riid) {
    if (IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, IID_IContextMenuExt))
        return static_cast<IContextMenuExt*>(this);
    if (IsEqualIID(riid, IID_IShellExtInit)) return static_cast<IShellExtInit*>(this);
    if (IsEqualIID(riid, IID_IContextMenu)) return static_cast<IContextMenu*>(this);
    return nullptr;
}

STDMETHODIMP CContextMenuExt::Initialize(PCIDLIST_ABSOLUTE, IDataObject* data, HKEY) {
    // Each call describes the whole selection; what an earlier call read must not stay.
    paths_.clear();
    fileCount_ = 0;
    if (!data) return E_INVALIDARG;
    FORMATETC format = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium = {};
    if (FAILED(data->GetData(&format, &medium))) return E_INVALIDARG;
    auto drop = static_cast<HDROP>(GlobalLock(medium.hGlobal));
    if (!drop) {
        ReleaseStgMedium(&medium);
        return E_INVALIDARG;
    }
    // Index 0xFFFFFFFF asks for the number of files rather than for a name.
    fileCount_ = static_cast<INT>(DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0));
    if (fileCount_ <= 0) {
        GlobalUnlock(medium.hGlobal);
        ReleaseStgMedium(&medium);
        return E_INVALIDARG;
    }
    std::vector<wchar_t> buffer;
    for (UINT i = 0; i < static_cast<UINT>(fileCount_); ++i) {
        // Asked for its length first, so that long paths arrive whole.
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        if (length == 0) continue;
        // The reported length excludes the terminating zero, hence the extra slot. Entries of
        // length zero are skipped, so paths_ can hold fewer paths than fileCount_.
        buffer.assign(length + 1, L'\0');
        const UINT copied = DragQueryFileW(drop, i, buffer.data(), length + 1);
        if (copied > 0) paths_.emplace_back(buffer.data(), copied);
    }
    GlobalUnlock(medium.hGlobal);
    ReleaseStgMedium(&medium);
    return S_OK;
}

STDMETHODIMP CContextMenuExt::QueryContextMenu(HMENU menu, UINT, UINT firstId, UINT, UINT flags) {
    // Only the default verb is wanted in this case, and none is added, so zero items are reported.
    if (flags & CMF_DEFAULTONLY) return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0);
    commands_.Clear();
    std::vector<MenuEntry> entries;
    model_.BuildEntries(paths_, kModeContextMenu, entries);
    for (UINT i = 0; i < entries.size(); ++i) {
        MenuEntry& entry = entries[i];
        // Offset i is stored rather than the menu id, since InvokeCommand receives the verb as an
        // offset from firstId.
        commands_.Set(i, entry.kind);
        MENUITEMINFOW item = {};
        item.cbSize = sizeof item;
        item.fMask = MIIM_ID | MIIM_STRING | MIIM_FTYPE | (entry.bitmap ? MIIM_BITMAP : 0);
        item.fType = MFT_STRING;
        item.wID = firstId + i;
        item.dwTypeData = entry.caption.data();
        item.hbmpItem = entry.bitmap;
        // Inserted by position i, so the entries sit at the top of the menu in model order.
        InsertMenuItemW(menu, i, TRUE, &item);
    }
    // The code part is the number of ids used: one entry with firstId 100 takes id 100 and returns
    // 1.
    return MAKE_HRESULT(SEVERITY_SUCCESS, 0, static_cast<USHORT>(entries.size()));
}

STDMETHODIMP CContextMenuExt::InvokeCommand(CMINVOKECOMMANDINFO* info) {
    if (!info) return E_INVALIDARG;
    // The raw verb value is resolved against the recorded offsets; a value with no recorded kind
    // gives E_INVALIDARG.
    const auto kind = commands_.Resolve(reinterpret_cast<std::uintptr_t>(info->lpVerb));
    if (!kind) return E_INVALIDARG;
    return LaunchCompressor(*kind, paths_, kModeContextMenu);
}

STDMETHODIMP CContextMenuExt::GetCommandString(UINT_PTR, UINT, UINT*, CHAR*, UINT) { return E_NOTIMPL; }
