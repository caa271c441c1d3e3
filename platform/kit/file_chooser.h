#pragma once
// Choosing files or folders. Under the GTK host the desktop's own file chooser opens
// (GtkFileChooserNative: a portal where there is one, GTK's dialog otherwise); when headless,
// a chooser that tests script answers a pick the way the native one would (existing files
// or folders only, one path unless several are allowed).
//
// Interface thread only. Run is modal: it returns when the user (or the script) has
// answered, or when Close is called from another handler meanwhile.
#include <functional>
#include <memory>
#include <vector>

#include "platform/kit/types.h"

namespace pressa::kit {

struct FileFilter {
    SOUI::SStringW name;     // shown to the user
    SOUI::SStringW pattern;  // "*.jpg;*.png": patterns separated by ';', matched without regard to case
};

struct FileChooserRequest {
    bool pickFolders = false;  // folders instead of files
    bool multiSelect = false;
    bool mustExist = true;  // only what exists can be chosen
    SOUI::SStringW title;
    SOUI::SStringW initialFolder;  // empty, or not a folder: the chooser decides
    std::vector<FileFilter> filters;
};

class FileChooser {
public:
    virtual ~FileChooser() = default;
    // A chooser for the host kind of the running application.
    static std::unique_ptr<FileChooser> Create();

    // Shows the chooser over `owner` (may be null) and waits. True when the user chose:
    // `paths` then holds the chosen absolute paths in the chooser's order. False when the
    // chooser was cancelled or closed (paths empty).
    virtual bool Run(HWND owner, const FileChooserRequest& request, std::vector<SOUI::SStringW>& paths) = 0;
    // Ends a running chooser as cancelled; does nothing when none runs.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;

    // ---- the headless chooser's script ----
    // An answer runs inside the chooser's loop with the request; it fills the paths and
    // answers true for a pick, false for a cancel. Answers are used in the order queued; a
    // chooser without one is cancelled at once.
    using Answer = std::function<bool(const FileChooserRequest& request, std::vector<SOUI::SStringW>& paths)>;
    static void QueueAnswer(Answer answer);
    // Conveniences: pick these paths, or cancel.
    static void QueuePick(std::vector<SOUI::SStringW> paths);
    static void QueueCancel();
    static int PendingAnswers();
    static void ClearAnswers();
    // What the last headless chooser was asked, and why it refused its scripted pick
    // (empty when it did not).
    static FileChooserRequest LastRequest();
    static SOUI::SStringW LastRefusal();
};

}  // namespace pressa::kit
