// A start of the program as far as the crash catcher is concerned.
//   crash_child LIBRARY crash-segv|crash-abort|crash-fpe : loads the catcher, then crashes.
//   crash_child LIBRARY deliver : loads the catcher and registers an uploader that prints every
//                                 record it is handed.
#include <signal.h>
#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "services/crash_loader.h"

namespace {

class PrintingUploader : public CDumpCatchObserverBase {
public:
    void OnCrash(EXCEPTION_POINTERS* info, const char* text) override {
        const EXCEPTION_RECORD* r = info ? info->ExceptionRecord : nullptr;
        std::printf("OnCrash code=%u flags=%u address=%p\n", r ? r->ExceptionCode : 0u, r ? r->ExceptionFlags : 0u,
                    r ? r->ExceptionAddress : nullptr);
        std::printf("%s\n--end--\n", text);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    CCrashwardenDll loader(argv[1]);
    if (!loader.Load()) return 3;
    std::string mode = argv[2];
    if (mode == "deliver") {
        PrintingUploader uploader;
        loader.catchInterface->GetDumpCatchMgr()->RegisterObserver(&uploader);
        return 0;
    }
    if (mode == "crash-segv") {
        // A write to a read-only page: a real fault, not one the sanitizers stop first.
        void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED) return 4;
        *static_cast<volatile char*>(page) = 1;
    } else if (mode == "crash-abort") {
        std::abort();
    } else if (mode == "crash-fpe") {
        raise(SIGFPE);
    }
    return 5;
}
