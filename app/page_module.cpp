#include "app/page_module.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "services/program_library.h"

namespace pressa::app {
namespace {

void* OpenPageModule() {
    // Beside the program or in the installed library folder; programs of the build tree in
    // other folders (the tests) find it where the build put it.
    for (const std::string& name : {std::string(kPageModuleName), std::string(PRESSA_PAGES_BUILT)})
        if (void* handle = pressa::services::OpenProgramLibrary(name)) return handle;
    const char* error = dlerror();
    const char* trace = std::getenv("PRESSA_TRACE");
    if (trace && std::string(trace) == "1")
        std::fprintf(stderr, "the pages were not loaded: %s\n", error ? error : kPageModuleName);
    return nullptr;
}

}  // namespace

const PageFactoryTable* LoadedModulePages() {
    // Loaded once for the process: its pages and their threads may outlive any handle. A
    // library that failed to load is not tried again.
    static const PageFactoryTable* const pages = []() -> const PageFactoryTable* {
        void* module = OpenPageModule();
        auto fill = module ? reinterpret_cast<FillPageTable>(dlsym(module, kPageModuleEntry)) : nullptr;
        if (!fill) return nullptr;
        auto* table = new PageFactoryTable;
        fill(table);
        return table;
    }();
    return pages;
}

PageFactoryTable ModulePages() {
    PageFactoryTable pages;
    for (ModuleId id : {ModuleId::Image, ModuleId::Audio, ModuleId::Video, ModuleId::Gif, ModuleId::Pdf,
                        ModuleId::PowerPoint, ModuleId::Word, ModuleId::Excel}) {
        pages[id] = [id](SDlgBaseWnd* host, SCtrlPart* part) -> std::unique_ptr<ICompressPart> {
            const PageFactoryTable* loaded = LoadedModulePages();
            if (!loaded) return nullptr;
            auto factory = loaded->find(id);
            return factory != loaded->end() && factory->second ? factory->second(host, part) : nullptr;
        };
    }
    return pages;
}

}  // namespace pressa::app
