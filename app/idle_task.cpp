#include "app/idle_task.h"

#include <glib.h>

#include <utility>

namespace pressa::app {

IdleTask::~IdleTask() { Cancel(); }

void IdleTask::Schedule(std::function<void()> work) {
    Cancel();
    work_ = std::move(work);
    source_ = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, reinterpret_cast<GSourceFunc>(&IdleTask::Run), this, nullptr);
}

void IdleTask::Cancel() {
    if (source_ != 0) g_source_remove(source_);
    source_ = 0;
    work_ = nullptr;
}

int IdleTask::Run(void* self) {
    auto* task = static_cast<IdleTask*>(self);
    // The source ends with this call; the work may schedule the task again.
    task->source_ = 0;
    std::function<void()> work = std::move(task->work_);
    task->work_ = nullptr;
    if (work) work();
    return G_SOURCE_REMOVE;
}

}  // namespace pressa::app
