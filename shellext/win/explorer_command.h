#pragma once
// The Explorer command handler: a root command titled with the product name whose one
// sub-command, when the selection falls into one category, starts the compressor.
#include <windows.h>

#include <shobjidl.h>

#include <string>
#include <vector>

#include "shellext/command_state.h"
#include "shellext/win/com_base.h"
#include "shellext/win/guids.h"
#include "shellext/win/shell_menu_model.h"

namespace pressa::shellext::win {

// The file-system paths of a shell item array; items without one are left out.
void ReadSelection(IShellItemArray* items, std::vector<std::wstring>& paths);

// What the root and its sub-commands answer alike: no tip, no canonical name, always enabled.
class ExplorerCommandCommon : public IExplorerCommand {
public:
    STDMETHODIMP GetToolTip(IShellItemArray* items, LPWSTR* tip) override;
    STDMETHODIMP GetCanonicalName(GUID* guid) override;
    STDMETHODIMP GetState(IShellItemArray* items, BOOL slowAllowed, EXPCMDSTATE* state) override;
};

}  // namespace pressa::shellext::win

// One sub-command; made only by CExplorerCommandExt.
class CExplorerCommandBase : public pressa::shellext::win::ComObjectRoot,
                             public pressa::shellext::win::ExplorerCommandCommon {
public:
    void Fill(const MenuEntry& entry);

    STDMETHODIMP GetTitle(IShellItemArray* items, LPWSTR* name) override;
    STDMETHODIMP GetIcon(IShellItemArray* items, LPWSTR* icon) override;
    STDMETHODIMP Invoke(IShellItemArray* items, IBindCtx* context) override;
    STDMETHODIMP GetFlags(EXPCMDFLAGS* flags) override;
    STDMETHODIMP EnumSubCommands(IEnumExplorerCommand** commands) override;

protected:
    void* FindInterface(REFIID riid) override;

private:
    std::vector<std::wstring> paths_;
    std::wstring title_;
    std::wstring iconLocation_;
    CompressKind kind_ = pressa::shellext::kKindNone;
    bool separator_ = true;
};

// The creatable root command; also its own sub-command enumerator.
class CExplorerCommandExt
    : public pressa::shellext::win::ComObjectRoot,
      public pressa::shellext::win::DispatchImpl<IExplorerCommandExt, IID_IExplorerCommandExt, LIBID_LsExtShellLib>,
      public pressa::shellext::win::ExplorerCommandCommon,
      public IEnumExplorerCommand {
public:
    CExplorerCommandExt();
    ~CExplorerCommandExt() override;

    static HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv);

    // IExplorerCommand; IDispatch's Invoke stays reachable beside it.
    using pressa::shellext::win::DispatchImpl<IExplorerCommandExt, IID_IExplorerCommandExt,
                                              LIBID_LsExtShellLib>::Invoke;
    STDMETHODIMP GetTitle(IShellItemArray* items, LPWSTR* name) override;
    STDMETHODIMP GetIcon(IShellItemArray* items, LPWSTR* icon) override;
    STDMETHODIMP Invoke(IShellItemArray* items, IBindCtx* context) override;
    STDMETHODIMP GetFlags(EXPCMDFLAGS* flags) override;
    STDMETHODIMP EnumSubCommands(IEnumExplorerCommand** commands) override;

    // IEnumExplorerCommand
    STDMETHODIMP Next(ULONG count, IExplorerCommand** commands, ULONG* fetched) override;
    STDMETHODIMP Skip(ULONG count) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumExplorerCommand** copy) override;

protected:
    void* FindInterface(REFIID riid) override;

private:
    void BuildSubCommands(IShellItemArray* items);
    void ReleaseSubCommands();

    bool built_ = false;
    std::vector<IExplorerCommand*> subCommands_;
    pressa::shellext::SubCommandCursor cursor_;
    std::vector<std::wstring> paths_;
    ShellMenuModel model_;
};
