/*
 * Wraps the message core's MessageLoop in the kit's SMessageLoop and adds message filters. Run
 * keeps the loop on a process-wide list of running loops for as long as it runs, so
 * GetCurrentMsgLoop finds the innermost one and falls back to the application's loop outside any
 * Run.
 */
#include "platform/kit/msgloop.h"

#include <algorithm>

#include "platform/kit/app.h"

namespace SOUI {
namespace {
// Loops in the order they started; the innermost running one is last.
std::vector<SMessageLoop*>& Running() {
    static std::vector<SMessageLoop*> v;
    return v;
}
}  // namespace

struct SMessageLoop::Impl {
    explicit Impl(bool modal)
        : loop(modal ? pressa::kit::MessageLoop::Kind::Modal : pressa::kit::MessageLoop::Kind::Application) {}
    pressa::kit::MessageLoop loop;
};

SMessageLoop::SMessageLoop(bool modal) : impl_(new Impl(modal)) {}
SMessageLoop::~SMessageLoop() { delete impl_; }

void SMessageLoop::AddMessageFilter(IMessageFilter* f) {
    // Null and already added filters are ignored, so each filter is asked at most once per
    // message.
    if (f && std::find(filters_.begin(), filters_.end(), f) == filters_.end()) filters_.push_back(f);
}

bool SMessageLoop::RemoveMessageFilter(IMessageFilter* f) {
    auto it = std::find(filters_.begin(), filters_.end(), f);
    if (it == filters_.end()) return false;
    filters_.erase(it);
    return true;
}

BOOL SMessageLoop::PreTranslateMessage(MSG* pMsg) {
    // A filter may remove itself while it runs: walk a copy.
    std::vector<IMessageFilter*> snapshot(filters_.rbegin(), filters_.rend());
    for (IMessageFilter* f : snapshot)
        if (std::find(filters_.begin(), filters_.end(), f) != filters_.end() && f->PreTranslateMessage(pMsg))
            return TRUE;
    return FALSE;
}

int SMessageLoop::Run() {
    Running().push_back(this);
    int code = impl_->loop.Run();
    // Removes this loop's entry once its Run answers, after any nested loops have already removed
    // theirs.
    Running().erase(std::find(Running().begin(), Running().end(), this));
    return code;
}

void SMessageLoop::Quit(int code) { impl_->loop.Quit(code); }
bool SMessageLoop::IsRunning() const { return impl_->loop.IsRunning(); }

SMessageLoop* GetCurrentMsgLoop() {
    if (!Running().empty()) return Running().back();
    SApplication* app = SApplication::getSingletonPtr();
    return app ? app->GetMsgLoop() : nullptr;
}

}  // namespace SOUI
