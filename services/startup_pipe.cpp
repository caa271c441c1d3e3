#include "services/startup_pipe.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "services/single_instance.h"

using pressa::services::SingleInstanceLockFolder;

namespace {

// The animation's trace lines go to the trace stream as they are, without a time stamp.
void TraceRaw(const char* text) {
    const char* flag = std::getenv("PRESSA_TRACE");
    if (flag && std::strcmp(flag, "1") == 0) std::fputs(text, stderr);
}

}  // namespace

CStartupPipe::CStartupPipe(const std::string& path) {
    if (!path.empty()) pipe_.Create(path);
}

void CStartupPipe::SendLine(const std::string& line) {
    // Lost when nobody reads: start-up goes on the same either way.
    pipe_.Write(line);
}

void CStartupPipe::SendProgress(int percent) {
    SendLine("progress:" + std::to_string(percent < 0 ? 0 : percent) + "\n");
}

void CStartupPipe::SendState(const std::string& text) { SendLine("state:" + text + "\n"); }

void CStartupPipe::SendExit() {
    SendLine("exit:\n");
    TraceRaw("等待启动动画退出\n");
    TraceRaw("动画退出成功\n");
}

std::string StartupPipePath() {
    std::string folder = SingleInstanceLockFolder();
    return folder.empty() ? std::string() : folder + "/" + CStartupPipe::kPipeName;
}

CStartupPipe& GetStartupPipe() {
    // Destroyed at exit, which closes the pipe and removes it.
    static CStartupPipe pipe(StartupPipePath());
    return pipe;
}
