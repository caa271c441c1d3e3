/*
 * Chooses the file chooser: the GTK one under a GTK host, otherwise a headless one driven by a
 * process-wide script of queued answers. Each headless Run takes the front answer and records the
 * request. It calls the answer from a posted message inside a modal message loop, then checks the
 * pick against the request with Refusal. LastRequest and LastRefusal read back what the latest Run
 * saw, and Close ends a running loop so that Run fails.
 */
#include "platform/kit/file_chooser.h"

#include <sys/stat.h>

#include <deque>

#include "platform/kit/app.h"
#include "platform/kit/message.h"
#include "platform/kit/strconv.h"
#include "platform/os/codepage.h"

namespace pressa::kit {

// The GTK host's chooser (native_gtk.cpp).
std::unique_ptr<FileChooser> CreateGtkFileChooser();

namespace {

// Shared by every headless chooser; each Run overwrites last and refusal.
struct Script {
    std::deque<FileChooser::Answer> answers;
    FileChooserRequest last;
    SOUI::SStringW refusal;
};

Script& TheScript() {
    static Script s;
    return s;
}

// stat follows symlinks; a path that cannot be stat'ed is neither a folder nor a file.
bool IsDir(const SOUI::SStringW& p) {
    struct stat st {};
    return ::stat(pressa::os::WideToNameBytes(p).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const SOUI::SStringW& p) {
    struct stat st {};
    return ::stat(pressa::os::WideToNameBytes(p).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Why the native chooser could not have produced this pick; empty when it could.
SOUI::SStringW Refusal(const FileChooserRequest& r, const std::vector<SOUI::SStringW>& paths) {
    // Checks run in order and the first failure is the one reported. For example, two files picked
    // without multiSelect are refused before any path is examined. An empty pick passes.
    if (paths.size() > 1 && !r.multiSelect) return L"several paths without multiple selection";
    for (const auto& p : paths) {
        if (p.empty() || p[0] != L'/') return L"not an absolute path: " + p;
        if (r.pickFolders && !IsDir(p)) return L"not a folder: " + p;
        if (!r.pickFolders && IsDir(p)) return L"a folder where files are chosen: " + p;
        if (!r.pickFolders && r.mustExist && !IsFile(p)) return L"no such file: " + p;
    }
    return {};
}

class HeadlessFileChooser : public FileChooser {
public:
    ~HeadlessFileChooser() override {
        if (wnd_) ::DestroyWindow(wnd_);
    }
    bool Run(HWND, const FileChooserRequest& request, std::vector<SOUI::SStringW>& paths) override {
        paths.clear();
        Script& s = TheScript();
        s.last = request;
        s.refusal.clear();
        // With no answer queued, or while a Run is already open, this fails without taking an
        // answer, yet the request is still recorded.
        if (s.answers.empty() || open_) return false;
        Answer answer = std::move(s.answers.front());
        s.answers.pop_front();
        // The answer runs from inside the chooser's loop, as a user's would.
        open_ = true;
        closed_ = false;
        std::vector<SOUI::SStringW> picked;
        bool chose = false;
        MessageLoop loop(MessageLoop::Kind::Modal);
        loop_ = &loop;
        wnd_ = CreateMessageWindow([&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
            // If Close ran before the posted message arrives, the answer is never called.
            if (msg == WM_USER && !closed_) {
                chose = answer(request, picked);
                loop.Quit(0);
            }
            return 0;
        });
        ::PostMessage(wnd_, WM_USER, 0, 0);
        loop.Run();
        loop_ = nullptr;
        ::DestroyWindow(std::exchange(wnd_, nullptr));
        open_ = false;
        // A cancel, a Close and a refused pick all return false with paths empty; only LastRefusal
        // tells a refusal apart.
        if (closed_ || !chose) return false;
        s.refusal = Refusal(request, picked);
        if (!s.refusal.empty()) return false;
        paths = std::move(picked);
        return true;
    }
    void Close() override {
        if (!open_ || closed_) return;
        closed_ = true;
        if (loop_) loop_->Quit(0);
    }
    bool IsOpen() const override { return open_; }

private:
    bool open_ = false;
    bool closed_ = false;
    MessageLoop* loop_ = nullptr;
    HWND wnd_ = nullptr;
};

}  // namespace

// With no application object, the headless chooser is used.
std::unique_ptr<FileChooser> FileChooser::Create() {
    SOUI::SApplication* app = SOUI::SApplication::getSingletonPtr();
    if (app && app->GetHostKind() == SOUI::HostKind::Gtk) return CreateGtkFileChooser();
    return std::make_unique<HeadlessFileChooser>();
}

void FileChooser::QueueAnswer(Answer answer) { TheScript().answers.push_back(std::move(answer)); }

void FileChooser::QueuePick(std::vector<SOUI::SStringW> paths) {
    // The queued paths are still checked by Refusal when Run takes this answer.
    QueueAnswer([paths](const FileChooserRequest&, std::vector<SOUI::SStringW>& out) {
        out = paths;
        return true;
    });
}

void FileChooser::QueueCancel() {
    QueueAnswer([](const FileChooserRequest&, std::vector<SOUI::SStringW>&) { return false; });
}

int FileChooser::PendingAnswers() { return static_cast<int>(TheScript().answers.size()); }
void FileChooser::ClearAnswers() { TheScript().answers.clear(); }
FileChooserRequest FileChooser::LastRequest() { return TheScript().last; }
SOUI::SStringW FileChooser::LastRefusal() { return TheScript().refusal; }

}  // namespace pressa::kit
