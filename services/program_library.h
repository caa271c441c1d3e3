#pragma once
// Libraries the program loads by name (the crash catcher, the advertising library) ship with
// it: a bare file name is looked for next to the program first, as the program's own folder
// is searched first for its libraries, then where an installation puts the program's
// libraries (<program folder>/../lib/pressa); then the loader's usual search applies. A name
// with a '/' is opened as it stands.
#include <string>

namespace pressa::services {

// The dlopen handle (RTLD_NOW | RTLD_LOCAL), or null with dlerror() set.
void* OpenProgramLibrary(const std::string& library);

}  // namespace pressa::services
