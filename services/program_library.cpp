/*
 * Opens a library with dlopen. A bare file name is tried beside the running program and then in
 * its ../lib/pressa folder before the loader's own search is used.
 */
#include "services/program_library.h"

#include <dlfcn.h>

#include "services/paths.h"
#include "services/text.h"

namespace pressa::services {

void* OpenProgramLibrary(const std::string& library) {
    if (library.find('/') == std::string::npos) {
        std::wstring exe;
        if (GetModuleFilePath(exe)) {
            const std::string folder = PathToOs(GetFolderOfPath(exe));
            for (const std::string& path : {folder + library, folder + "../lib/pressa/" + library})
                if (void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return h;
        }
    }
    // Reached for a name with '/', when the program path cannot be read, or when both local tries
    // fail.
    return dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
}

}  // namespace pressa::services
