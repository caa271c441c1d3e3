// Writes the installation's desktop entries (run by the install step, with the installed
// program's folder, on the MIME database of the machine it installs on):
//   pressa-desktop-entries --bindir DIR --out DIR [--globs FILE] [--kinds FILE]
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "app/launcher/category_mime_types.h"
#include "app/launcher/desktop_entry.h"
#include "app/launcher/mime_globs.h"

namespace {

bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) std::fprintf(stderr, "pressa-desktop-entries: cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    std::string bindir, out, globsFile = pressa::launcher::kSystemGlobsFile;
    std::string kindsFile = pressa::launcher::kSystemGenericIconsFile;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--bindir") == 0) bindir = argv[i + 1];
        else if (std::strcmp(argv[i], "--out") == 0) out = argv[i + 1];
        else if (std::strcmp(argv[i], "--globs") == 0) globsFile = argv[i + 1];
        else if (std::strcmp(argv[i], "--kinds") == 0) kindsFile = argv[i + 1];
    }
    if (bindir.empty() || out.empty() || argc % 2 == 0) {
        std::fprintf(stderr, "usage: pressa-desktop-entries --bindir DIR --out DIR [--globs FILE] [--kinds FILE]\n");
        return 2;
    }
    pressa::launcher::MimeGlobs globs;
    if (!globs.Load(globsFile) || globs.empty()) {
        std::fprintf(stderr, "pressa-desktop-entries: no MIME globs in %s (install shared-mime-info)\n",
                     globsFile.c_str());
        return 1;
    }
    // Without the kinds file every type counts as the kind of its media type.
    pressa::launcher::MimeKinds kinds;
    kinds.Load(kindsFile);
    bool ok = WriteFile(out + "/" + pressa::launcher::kMainEntryFile, pressa::launcher::MainEntry(bindir));
    for (const auto& [kind, types] : pressa::launcher::CategoryMimeTypes(globs, kinds)) {
        if (types.empty()) {
            std::fprintf(stderr, "pressa-desktop-entries: no MIME type for %s\n",
                         pressa::launcher::CategoryEntryFile(kind).c_str());
            ok = false;
            continue;
        }
        ok = WriteFile(out + "/" + pressa::launcher::CategoryEntryFile(kind),
                       pressa::launcher::CategoryEntry(kind, bindir, types)) &&
             ok;
    }
    return ok ? 0 : 1;
}
