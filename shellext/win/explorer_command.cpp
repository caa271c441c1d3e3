/*
 * Implements the Explorer command handler as a root command with sub-commands. On its first
 * GetTitle the root reads the selection, asks the menu model for entries and creates one
 * CExplorerCommandBase per entry, keeping each creation reference in subCommands_. The root is its
 * own enumerator: EnumSubCommands resets the cursor and hands out the root, and Next passes
 * referenced sub-commands to the caller. A sub-command rereads the selection when invoked and
 * launches the compressor for its kind; an entry without a kind becomes a separator.
 */
#include "shellext/win/explorer_command.h"

#include <shlwapi.h>

#include "shellext/win/launcher.h"

using pressa::shellext::kKindNone;
using pressa::shellext::kModeExplorerCommand;
using pressa::shellext::kProductTitle;
using pressa::shellext::SubCommandCursor;
using pressa::shellext::win::CreateComObject;
using pressa::shellext::win::ModuleInstance;
using pressa::shellext::win::ReadSelection;

namespace pressa::shellext::win {

// paths is cleared first, so a null array or a failed count leaves it empty. Items without a
// file-system path are skipped, and each name is freed after it is copied.
void ReadSelection(IShellItemArray* items, std::vector<std::wstring>& paths) {
    paths.clear();
    if (!items) return;
    DWORD count = 0;
    if (FAILED(items->GetCount(&count))) return;
    for (DWORD i = 0; i < count; ++i) {
        IShellItem* item = nullptr;
        if (FAILED(items->GetItemAt(i, &item)) || !item) continue;
        LPWSTR name = nullptr;
        if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &name)) && name) {
            paths.emplace_back(name);
            CoTaskMemFree(name);
        }
        item->Release();
    }
}

STDMETHODIMP ExplorerCommandCommon::GetToolTip(IShellItemArray*, LPWSTR* tip) {
    *tip = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP ExplorerCommandCommon::GetCanonicalName(GUID* guid) {
    *guid = GUID_NULL;
    return E_NOTIMPL;
}

STDMETHODIMP ExplorerCommandCommon::GetState(IShellItemArray*, BOOL, EXPCMDSTATE* state) {
    *state = ECS_ENABLED;
    return S_OK;
}

}  // namespace pressa::shellext::win

// ---- one sub-command ---------------------------------------------------------------------

void CExplorerCommandBase::Fill(const MenuEntry& entry) {
    title_ = entry.caption;
    kind_ = entry.kind;
    // An entry without a kind is shown as a separator.
    separator_ = entry.kind == kKindNone;
    iconLocation_ = entry.iconLocation;
}

void* CExplorerCommandBase::FindInterface(REFIID riid) {
    if (IsEqualIID(riid, IID_IExplorerCommand)) return static_cast<IExplorerCommand*>(this);
    return nullptr;
}

STDMETHODIMP CExplorerCommandBase::GetTitle(IShellItemArray*, LPWSTR* name) {
    // A separator has no title; S_FALSE reports that without a failure code.
    if (separator_) {
        *name = nullptr;
        return S_FALSE;
    }
    return SHStrDupW(title_.c_str(), name);
}

STDMETHODIMP CExplorerCommandBase::GetIcon(IShellItemArray*, LPWSTR* icon) {
    *icon = nullptr;
    // An empty location gives E_NOTIMPL and no string.
    if (iconLocation_.empty()) return E_NOTIMPL;
    return SHStrDupW(iconLocation_.c_str(), icon);
}

STDMETHODIMP CExplorerCommandBase::Invoke(IShellItemArray* items, IBindCtx*) {
    if (separator_) return E_NOTIMPL;
    // The selection of this call, not the one the title was built for.
    ReadSelection(items, paths_);
    // An empty selection launches nothing.
    if (paths_.empty()) return E_NOTIMPL;
    return LaunchCompressor(kind_, paths_, kModeExplorerCommand);
}

STDMETHODIMP CExplorerCommandBase::GetFlags(EXPCMDFLAGS* flags) {
    *flags = separator_ ? ECF_ISSEPARATOR : ECF_DEFAULT;
    return S_OK;
}

STDMETHODIMP CExplorerCommandBase::EnumSubCommands(IEnumExplorerCommand** commands) {
    *commands = nullptr;
    return E_NOTIMPL;
}

// ---- the root command ----------------------------------------------------------------------

CExplorerCommandExt::CExplorerCommandExt() { model_.Init(ModuleInstance()); }

// Drops the references the list holds from creation.
CExplorerCommandExt::~CExplorerCommandExt() { ReleaseSubCommands(); }

HRESULT CExplorerCommandExt::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
    return CreateComObject<CExplorerCommandExt>(outer, riid, ppv);
}

void* CExplorerCommandExt::FindInterface(REFIID riid) {
    if (IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, IID_IExplorerCommandExt))
        return static_cast<IExplorerCommandExt*>(this);
    if (IsEqualIID(riid, IID_IExplorerCommand)) return static_cast<IExplorerCommand*>(this);
    if (IsEqualIID(riid, IID_IEnumExplorerCommand)) return static_cast<IEnumExplorerCommand*>(this);
    return nullptr;
}

void CExplorerCommandExt::ReleaseSubCommands() {
    for (IExplorerCommand* command : subCommands_) command->Release();
    subCommands_.clear();
}

void CExplorerCommandExt::BuildSubCommands(IShellItemArray* items) {
    // Built once per object: later calls, even with another selection, keep the first list, and
    // the sub-commands are released only when the root is destroyed.
    if (built_) return;
    built_ = true;
    ReleaseSubCommands();
    ReadSelection(items, paths_);
    std::vector<MenuEntry> entries;
    if (!paths_.empty()) model_.BuildEntries(paths_, kModeExplorerCommand, entries);
    for (const MenuEntry& entry : entries) {
        IExplorerCommand* command = nullptr;
        CExplorerCommandBase* object = nullptr;
        // The object pointer gives access to Fill; when creation fails, the entry is simply left
        // out.
        if (FAILED(CreateComObject<CExplorerCommandBase>(nullptr, IID_IExplorerCommand,
                                                         reinterpret_cast<void**>(&command), &object)))
            continue;
        object->Fill(entry);
        OutputDebugStringW(entry.iconLocation.c_str());
        subCommands_.push_back(command);  // the reference from creation is the list's
    }
}

STDMETHODIMP CExplorerCommandExt::GetTitle(IShellItemArray* items, LPWSTR* name) {
    BuildSubCommands(items);
    // With no sub-commands the root gives no title and reports E_NOTIMPL.
    if (subCommands_.empty()) {
        *name = nullptr;
        return E_NOTIMPL;
    }
    return SHStrDupW(kProductTitle, name);
}

STDMETHODIMP CExplorerCommandExt::GetIcon(IShellItemArray*, LPWSTR* icon) {
    return SHStrDupW(ShellMenuModel::GetIconLocation().c_str(), icon);
}

// The root acts on nothing itself; only its sub-commands launch the compressor.
STDMETHODIMP CExplorerCommandExt::Invoke(IShellItemArray*, IBindCtx*) { return E_NOTIMPL; }

STDMETHODIMP CExplorerCommandExt::GetFlags(EXPCMDFLAGS* flags) {
    *flags = ECF_HASSUBCOMMANDS;
    return S_OK;
}

STDMETHODIMP CExplorerCommandExt::EnumSubCommands(IEnumExplorerCommand** commands) {
    if (subCommands_.empty()) {
        *commands = nullptr;
        return E_NOTIMPL;
    }
    // The cursor starts over on each call, and the root is handed out through QueryInterface,
    // which adds the reference the caller later releases.
    cursor_.Reset();
    return static_cast<IExplorerCommand*>(this)->QueryInterface(IID_IEnumExplorerCommand,
                                                                reinterpret_cast<void**>(commands));
}

STDMETHODIMP CExplorerCommandExt::Next(ULONG count, IExplorerCommand** commands, ULONG* fetched) {
    // The cursor gives the first index and how many to take, out of the list's size. Each command
    // handed out gets its own reference, and taking fewer than count gives S_FALSE.
    const SubCommandCursor::Take take = cursor_.Next(count, subCommands_.size());
    if (commands)
        for (size_t i = 0; i < take.taken; ++i) {
            commands[i] = subCommands_[take.first + i];
            commands[i]->AddRef();
        }
    if (fetched) *fetched = static_cast<ULONG>(take.taken);
    return take.taken == count ? S_OK : S_FALSE;
}

STDMETHODIMP CExplorerCommandExt::Skip(ULONG) { return E_NOTIMPL; }

STDMETHODIMP CExplorerCommandExt::Reset() {
    cursor_.Reset();
    return S_OK;
}

STDMETHODIMP CExplorerCommandExt::Clone(IEnumExplorerCommand** copy) {
    *copy = nullptr;
    return E_NOTIMPL;
}
