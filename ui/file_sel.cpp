/*
 * Wraps a replaceable native chooser behind CDlgFileSel. A process-wide factory, by default one
 * that wraps the kit's chooser, makes a fresh IFileChooser for each DoModal. DoModal merges its
 * options, passes an existing initial folder and the filters, and stays on the modal stack while
 * Show runs. CloseDlg during that time marks the run closed and closes the chooser, so DoModal
 * answers cancelled. Picked folders have a trailing slash removed.
 */
#include "ui/file_sel.h"

#include <filesystem>

#include "platform/kit/file_chooser.h"
#include "services/text.h"

namespace pressa::ui {

std::wstring PickerTitle(DWORD options) {
    // Without FOS_PICKFOLDERS the title is the file one, whether or not several may be picked.
    if (!(options & FOS_PICKFOLDERS)) return L"添加文件";
    return options & FOS_ALLOWMULTISELECT ? L"添加文件夹" : L"选择输出文件夹";
}

namespace {
// The kit's chooser (the desktop's own under the GTK host) seen through the picker's interface.
class KitFileChooser : public IFileChooser {
public:
    KitFileChooser() : chooser_(pressa::kit::FileChooser::Create()) {}
    DWORD GetOptions() override { return options_; }
    void SetOptions(DWORD options) override { options_ = options; }
    void SetFolder(const std::wstring& folder) override { request_.initialFolder = folder; }
    void SetFileTypes(const std::vector<FileType>& types) override {
        request_.filters.clear();
        for (const auto& t : types) request_.filters.push_back({t.name, t.pattern});
    }
    bool Show(HWND owner) override {
        // Options are turned into the request only at Show, so they may be set in any order
        // relative to folder and filters.
        request_.pickFolders = (options_ & FOS_PICKFOLDERS) != 0;
        request_.multiSelect = (options_ & FOS_ALLOWMULTISELECT) != 0;
        request_.mustExist = (options_ & (FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST)) != 0;
        request_.title = PickerTitle(options_);
        // Cleared before each run, so GetResults never answers a previous run's picks.
        paths_.clear();
        return chooser_ && chooser_->Run(owner, request_, paths_);
    }
    bool GetResults(std::vector<std::wstring>& paths) override {
        // An empty pick counts as no result, which DoModal reports as kCancelled.
        if (paths_.empty()) return false;
        paths.assign(paths_.begin(), paths_.end());
        return true;
    }
    void Close(int) override {
        if (chooser_) chooser_->Close();
    }

private:
    std::unique_ptr<pressa::kit::FileChooser> chooser_;
    pressa::kit::FileChooserRequest request_;
    std::vector<SOUI::SStringW> paths_;
    DWORD options_ = 0;
};

FileChooserFactory& Factory() {
    // Initialised on first use; SetFileChooserFactory replaces it for later DoModal calls only.
    static FileChooserFactory factory = DefaultFileChooserFactory();
    return factory;
}
}  // namespace

FileChooserFactory DefaultFileChooserFactory() {
    return []() -> std::unique_ptr<IFileChooser> { return std::make_unique<KitFileChooser>(); };
}

void SetFileChooserFactory(FileChooserFactory factory) { Factory() = std::move(factory); }

}  // namespace pressa::ui

CDlgFileSel::~CDlgFileSel() = default;

CDlgFileSel& CDlgFileSel::AddFileType(const std::wstring& displayName, const std::wstring& pattern) {
    if (!pattern.empty()) fileTypes_.push_back({displayName, pattern});
    return *this;
}

int CDlgFileSel::DoModal(HWND owner) {
    const pressa::ui::FileChooserFactory& factory = pressa::ui::Factory();
    // An unset factory, or one answering null, ends the call at kCancelled (100).
    std::unique_ptr<pressa::ui::IFileChooser> chooser = factory ? factory() : nullptr;
    if (!chooser) return kCancelled;
    // The caller's options are added to the chooser's own defaults, not substituted for them.
    chooser->SetOptions(chooser->GetOptions() | options);
    if (!initialFolder.empty()) {
        // A folder that does not resolve is ignored; the chooser opens where it decides.
        std::error_code ec;
        // Uses the error_code overload, so an unreadable path is just skipped and nothing is
        // thrown.
        if (std::filesystem::is_directory(std::filesystem::path(PathToOs(initialFolder)), ec))
            chooser->SetFolder(initialFolder);
    }
    if (!fileTypes_.empty()) chooser->SetFileTypes(fileTypes_);
    closed_ = false;
    results.clear();

    // chooser_ is non-null only while Show runs, so CloseDlg at any other time closes nothing.
    chooser_ = chooser.get();
    CDlgModalStack& stack = CDlgModalStack::GetInstance();
    stack.Push(this);
    bool shown = chooser->Show(owner);
    stack.Pop(this);
    chooser_ = nullptr;

    // A CloseDlg during Show wins even if the chooser reported success.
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
    // Answers kCancelled whether or not a chooser was open.
    return kCancelled;
}
