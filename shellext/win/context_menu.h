#pragma once
// The classic context-menu handler: reads the selection from Explorer's data object, adds the
// compress entry of its category to the top of the menu and starts the compressor directly.
#include <windows.h>

#include <shlobj.h>
#include <shobjidl.h>

#include <string>
#include <vector>

#include "shellext/command_state.h"
#include "shellext/win/com_base.h"
#include "shellext/win/guids.h"
#include "shellext/win/shell_menu_model.h"

class CContextMenuExt
    : public pressa::shellext::win::ComObjectRoot,
      public pressa::shellext::win::DispatchImpl<IContextMenuExt, IID_IContextMenuExt, LIBID_LsExtLib>,
      public IShellExtInit,
      public IContextMenu {
public:
    CContextMenuExt();

    static HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv);

    // IShellExtInit
    STDMETHODIMP Initialize(PCIDLIST_ABSOLUTE folder, IDataObject* data, HKEY programKey) override;

    // IContextMenu
    STDMETHODIMP QueryContextMenu(HMENU menu, UINT index, UINT firstId, UINT lastId, UINT flags) override;
    STDMETHODIMP InvokeCommand(CMINVOKECOMMANDINFO* info) override;
    STDMETHODIMP GetCommandString(UINT_PTR offset, UINT type, UINT* reserved, CHAR* buffer, UINT size) override;

protected:
    void* FindInterface(REFIID riid) override;

private:
    INT fileCount_ = 0;
    std::vector<std::wstring> paths_;
    pressa::shellext::CommandMap commands_;
    ShellMenuModel model_;
};
