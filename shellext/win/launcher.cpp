/*
 * _CRT_RAND_S has to be defined before any CRT header so that rand_s is declared. LaunchCompressor
 * checks the keyword and finds the program beside the extension library. It then writes the
 * encoded selection list under the common application data folder with a random name, and asks the
 * shell to start the program with that name. Message boxes, the process start and the list writing
 * all go through the process-wide hooks from GetLaunchHooks. The path helpers serve this sequence.
 */
#define _CRT_RAND_S
#include "shellext/win/launcher.h"

#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <io.h>
#include <algorithm>
#include <cstdlib>

#include "shellext/selection_list.h"
#include "shellext/win/shell_menu_model.h"

using pressa::shellext::BuildLaunchCommand;
using pressa::shellext::EncodeSelectionList;
using pressa::shellext::GetKeyword;
using pressa::shellext::kListNameLength;
using pressa::shellext::kProductTitle;
using pressa::shellext::LaunchCommand;
using pressa::shellext::ListFolderIn;
using pressa::shellext::ProgramPathIn;
using pressa::shellext::win::GetLaunchHooks;
using pressa::shellext::win::GetSystemFolder;
using pressa::shellext::win::kMessageIncomplete;
using pressa::shellext::win::kMessageNoFolder;
using pressa::shellext::win::LaunchHooks;
using pressa::shellext::win::ModulePath;

namespace {

void ShowMessageBox(const wchar_t* text) { MessageBoxW(nullptr, text, kProductTitle, MB_OK | MB_ICONINFORMATION); }

void ShellExecuteCommand(const LaunchCommand& command) {
    ShellExecuteW(nullptr, L"open", command.file.c_str(), command.parameters.c_str(), nullptr, command.show);
}

// WriteFile takes a DWORD count, so the data goes out in chunks of at most 1 << 30 bytes. A failed
// call or a zero-byte write returns false, which keeps the loop from spinning.
bool WriteWholeFile(HANDLE file, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) return false;
        done += written;
    }
    return true;
}

std::wstring Slashes(std::wstring path) {
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

// An empty path counts as not a directory without asking the shell.
bool IsDirectory(const std::wstring& path) { return !path.empty() && PathIsDirectoryW(path.c_str()); }

}  // namespace

namespace pressa::shellext::win {

LaunchHooks DefaultLaunchHooks() { return {ShowMessageBox, ShellExecuteCommand, WriteWholeFile}; }

LaunchHooks& GetLaunchHooks() {
    // A function-local static created on first use and shared by the whole process; assigning
    // through the returned reference changes what LaunchCompressor does.
    static LaunchHooks hooks = DefaultLaunchHooks();
    return hooks;
}

}  // namespace pressa::shellext::win

std::wstring GetParentDirectory(const std::wstring& path) {
    std::wstring copy = Slashes(path);
    if (IsDirectory(copy) || copy.size() < 4) return copy;
    std::vector<wchar_t> buffer(copy.begin(), copy.end());
    buffer.push_back(L'\0');
    // PathRemoveFileSpecW edits the null-terminated copy in place and returns false when nothing
    // was removed; that case yields an empty string.
    if (!PathRemoveFileSpecW(buffer.data())) return {};
    std::wstring rest = buffer.data();
    if (rest.empty() || (rest.back() != L'\\' && rest.back() != L'/')) rest += L'\\';
    return Slashes(rest);
}

std::wstring QueryCommonAppDataPath() {
    wchar_t buffer[MAX_PATH] = {};  // the size this call is defined with
    std::wstring folder;
    if (SHGetSpecialFolderPathW(nullptr, buffer, CSIDL_COMMON_APPDATA, FALSE)) folder = buffer;
    if (folder.empty() || (folder.back() != L'\\' && folder.back() != L'/')) folder += L'\\';
    return Slashes(folder);
}

int MakeFolderTree(const std::wstring& path) {
    if (IsDirectory(path)) return 0;
    if (path.empty()) return 22;
    std::wstring copy = path;
    while (!copy.empty() && (copy.back() == L'\\' || copy.back() == L'/')) copy.pop_back();
    // Each separator is replaced by a null for a moment, so c_str() ends at that prefix. For
    // C:\x\y this checks C: (which exists), creates C:\x if missing, and the last call creates
    // C:\x\y. A leading separator gives an empty prefix, which is skipped.
    for (size_t i = 0; i < copy.size(); ++i) {
        if (copy[i] != L'\\' && copy[i] != L'/') continue;
        const wchar_t separator = copy[i];
        copy[i] = L'\0';
        const wchar_t* prefix = copy.c_str();
        if (*prefix && _waccess(prefix, 0) != 0 && _wmkdir(prefix) != 0) return -1;
        copy[i] = separator;
    }
    const int rc = _wmkdir(copy.c_str());
    // A failed final mkdir still counts as success when the folder exists by then.
    if (rc != 0 && IsDirectory(copy)) return 0;
    return rc;
}

std::wstring MakeRandomName(size_t count) {
    // The lambda fills one 32-bit value from rand_s and reports false when rand_s fails.
    return MakeRandomName(count, [](std::uint32_t& value) {
        unsigned int r = 0;
        if (rand_s(&r) != 0) return false;
        value = r;
        return true;
    });
}

namespace pressa::shellext::win {

std::wstring GetSystemFolder() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        // GetSystemDirectoryW returns the length without the null when the path fits, and the size
        // needed including the null when it does not. A length below the buffer size therefore
        // means a complete path; otherwise the buffer grows and the call repeats.
        const UINT length = GetSystemDirectoryW(buffer.data(), static_cast<UINT>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) return std::wstring(buffer.data(), length);
        buffer.resize(length + 1);
    }
}

}  // namespace pressa::shellext::win

HRESULT LaunchCompressor(CompressKind kind, const std::vector<std::wstring>& paths, int mode) {
    const LaunchHooks& hooks = GetLaunchHooks();
    const wchar_t* keyword = GetKeyword(kind);
    if (!keyword) return E_INVALIDARG;
    const std::wstring& modulePath = ModulePath();
    if (modulePath.empty()) {
        hooks.showMessage(kMessageNoFolder);
        return E_INVALIDARG;
    }
    // The program is expected in the folder that holds the extension library.
    const std::wstring program = ProgramPathIn(GetParentDirectory(modulePath));
    if (!PathFileExistsW(program.c_str())) {
        hooks.showMessage(kMessageIncomplete);
        return E_INVALIDARG;
    }
    const std::wstring folder = ListFolderIn(QueryCommonAppDataPath());
    if (MakeFolderTree(folder) != 0) {
        hooks.showMessage(kMessageIncomplete);
        return E_INVALIDARG;
    }
    const std::wstring name = MakeRandomName(kListNameLength);
    const std::wstring listPath = folder + name;
    // CREATE_ALWAYS truncates any existing file that has the same name.
    HANDLE file = CreateFileW(listPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return E_INVALIDARG;
    bool complete = hooks.writeList(file, EncodeSelectionList(paths));
    // The handle is closed even after a failed write, and a failed close also counts as
    // incomplete.
    complete = CloseHandle(file) && complete;
    if (!complete) {
        // A partial list would make the program open part of the selection.
        DeleteFileW(listPath.c_str());
        return E_INVALIDARG;
    }
    // The start is only requested; S_OK does not wait for the program or check its result.
    hooks.execute(BuildLaunchCommand(program, keyword, name, mode, GetSystemFolder()));
    return S_OK;
}
