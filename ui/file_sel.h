#pragma once
// The file and folder picker of the module pages: files to add (several, with a type
// filter), folders to add, or one output folder. While the chooser is open the picker is on
// the modal stack, so the program's windows are disabled as for any dialog.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/modal_stack.h"

// Chooser options (the values the callers combine).
inline constexpr DWORD FOS_NOCHANGEDIR = 0x00000008;
inline constexpr DWORD FOS_PICKFOLDERS = 0x00000020;
inline constexpr DWORD FOS_FORCEFILESYSTEM = 0x00000040;
inline constexpr DWORD FOS_ALLOWMULTISELECT = 0x00000200;
inline constexpr DWORD FOS_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD FOS_FILEMUSTEXIST = 0x00001000;
// Form of the returned names: file-system paths (the only form the callers use).
inline constexpr DWORD SIGDN_FILESYSPATH = 0x80058000;

namespace pressa::ui {

struct FileType {
    std::wstring name;     // shown to the user
    std::wstring pattern;  // "*.jpg;*.png"
};

// A native file chooser as the picker drives it.
class IFileChooser {
public:
    virtual ~IFileChooser() = default;
    virtual DWORD GetOptions() = 0;
    virtual void SetOptions(DWORD options) = 0;
    // An existing folder to open in.
    virtual void SetFolder(const std::wstring& folder) = 0;
    virtual void SetFileTypes(const std::vector<FileType>& types) = 0;
    // Runs the chooser modally over the owner; false when it was cancelled, closed or failed.
    virtual bool Show(HWND owner) = 0;
    // The chosen paths in the chooser's order; false when there is no result.
    virtual bool GetResults(std::vector<std::wstring>& paths) = 0;
    // Closes an open chooser as cancelled.
    virtual void Close(int code) = 0;
};

// Makes the choosers the picker uses; a factory that is not set, or answers null, leaves the
// picker without a chooser, and it answers 100.
using FileChooserFactory = std::function<std::unique_ptr<IFileChooser>()>;
void SetFileChooserFactory(FileChooserFactory factory);
// The factory in force at start: the kit's chooser (the desktop's own under the GTK host).
FileChooserFactory DefaultFileChooserFactory();

// The chooser's title for a pick with these options, named after what the pages do with it:
// "添加文件", "添加文件夹" (several folders) or "选择输出文件夹" (one folder).
std::wstring PickerTitle(DWORD options);

}  // namespace pressa::ui

class CDlgFileSel : public IDlgRecall {
public:
    static constexpr int kCancelled = 100;
    static constexpr int kChosen = 101;
    static constexpr int kChosenNothing = 102;

    CDlgFileSel() = default;
    virtual ~CDlgFileSel();
    CDlgFileSel(const CDlgFileSel&) = delete;
    CDlgFileSel& operator=(const CDlgFileSel&) = delete;

    // Adds a filter entry; an empty pattern adds nothing.
    CDlgFileSel& AddFileType(const std::wstring& displayName, const std::wstring& pattern);
    // 101: at least one path in `results`; 102: chosen, but no path; 100: cancelled, closed,
    // or no chooser.
    int DoModal(HWND owner);

    int CloseDlg() override;
    HWND GetDlgHwnd() override { return nullptr; }

    const std::vector<pressa::ui::FileType>& GetFileTypes() const { return fileTypes_; }

    std::vector<std::wstring> results;
    std::wstring initialFolder;
    DWORD options = 0;
    DWORD displayNameForm = 0;

private:
    std::vector<pressa::ui::FileType> fileTypes_;
    pressa::ui::IFileChooser* chooser_ = nullptr;  // only during DoModal
    bool closed_ = false;
};
