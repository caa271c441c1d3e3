// Stands in for Pressa.exe beside an extension library under test: appends its arguments
// (tab-separated, UTF-8) to launches.txt in its own folder and signals the waiting test.
#include <windows.h>

#include <string>

namespace {

// Measures the UTF-8 size with a first call, then converts into a string of that size. Empty text
// returns early, without calling the API.
std::string ToUtf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // argv[0] is the fallback. The module path replaces it when it is shorter than the
    // 32768-character buffer, because a length equal to the buffer means the path was cut.
    std::wstring folder = argv[0];
    wchar_t self[32768];
    const DWORD length = GetModuleFileNameW(nullptr, self, 32768);
    if (length > 0 && length < 32768) folder.assign(self, length);
    // Cuts after the last backslash, so the folder keeps it. With no backslash, npos + 1 is 0 and
    // the folder becomes empty, so the record lands in the current directory.
    folder.erase(folder.find_last_of(L'\\') + 1);

    // The arguments after the program name, joined by tabs and ended by a newline, make one line
    // per launch.
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += '\t';
        line += ToUtf8(argv[i]);
    }
    line += '\n';
    // OPEN_ALWAYS with append access creates the record on the first launch and adds to it
    // afterwards. FILE_SHARE_READ lets the test read the file in the meantime.
    HANDLE record = CreateFileW((folder + L"launches.txt").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (record == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    WriteFile(record, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(record);
    // The event is signaled only if a waiting test has created it; otherwise the line in
    // launches.txt is the only trace.
    if (HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, L"Local\\PressaFakeLaunch")) {
        SetEvent(event);
        CloseHandle(event);
    }
    return 0;
}
