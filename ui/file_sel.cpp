#include "ui/file_sel.h"

#include <filesystem>

#include "services/text.h"

namespace pressa::ui {
namespace {
FileChooserFactory& Factory() {
    static FileChooserFactory factory;
    return factory;
}
}  // namespace

void SetFileChooserFactory(FileChooserFactory factory) { Factory() = std::move(factory); }

}  // namespace pressa::ui

CDlgFileSel::~CDlgFileSel() = default;

CDlgFileSel& CDlgFileSel::AddFileType(const std::wstring& displayName, const std::wstring& pattern) {
    if (!pattern.empty()) fileTypes_.push_back({displayName, pattern});
    return *this;
}

int CDlgFileSel::DoModal(HWND owner) {
    const pressa::ui::FileChooserFactory& factory = pressa::ui::Factory();
    std::unique_ptr<pressa::ui::IFileChooser> chooser = factory ? factory() : nullptr;
    if (!chooser) return kCancelled;
    chooser->SetOptions(chooser->GetOptions() | options);
    if (!initialFolder.empty()) {
        // A folder that does not resolve is ignored; the chooser opens where it decides.
        std::error_code ec;
        if (std::filesystem::is_directory(std::filesystem::path(WStringToUtf8(initialFolder)), ec))
            chooser->SetFolder(initialFolder);
    }
    if (!fileTypes_.empty()) chooser->SetFileTypes(fileTypes_);
    closed_ = false;
    results.clear();

    chooser_ = chooser.get();
    CDlgModalStack& stack = CDlgModalStack::GetInstance();
    stack.Push(this);
    bool shown = chooser->Show(owner);
    stack.Pop(this);
    chooser_ = nullptr;

    if (closed_ || !shown) return kCancelled;
    std::vector<std::wstring> paths;
    if (!chooser->GetResults(paths)) return kCancelled;
    for (std::wstring& p : paths) {
        // A picked folder comes back without its final separator, but the root stays the
        // root: "/" never turns into an empty path.
        if ((options & FOS_PICKFOLDERS) && p.size() > 1 && p.back() == L'/') p.pop_back();
        results.push_back(std::move(p));
    }
    return results.empty() ? kChosenNothing : kChosen;
}

int CDlgFileSel::CloseDlg() {
    if (chooser_) {
        closed_ = true;
        chooser_->Close(kCancelled);
    }
    return kCancelled;
}
