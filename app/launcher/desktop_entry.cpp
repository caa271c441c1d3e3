#include "app/launcher/desktop_entry.h"

#include "app/launcher/desktop_launch.h"
#include "services/text.h"

namespace pressa::launcher {

namespace {

bool IsKind(CompressKind kind) { return kind >= pressa::shellext::kFirstKind && kind <= pressa::shellext::kLastKind; }

std::string Join(const std::string& folder, const std::string& name) {
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

std::string CategoryEntryFile(CompressKind kind) {
    if (!IsKind(kind)) return {};
    // "compressimage" -> "pressa-compress-image.desktop"
    const std::string keyword = WStringToUtf8(pressa::shellext::GetKeyword(kind));
    return "pressa-compress-" + keyword.substr(8) + ".desktop";
}

std::string EscapeValue(const std::string& value) {
    std::string out;
    for (const char c : value) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else out += c;
    }
    return out;
}

std::string QuoteExecArgument(const std::string& argument) {
    // Quoted whole, with '"', '`', '$' and '\' escaped inside the quotes; '%' stands for
    // itself only when doubled. The value's own escapes come on top (a '\' becomes four).
    std::string quoted = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    return EscapeValue(quoted);
}

std::string MainEntry(const std::string& bindir) {
    const std::string program = Join(bindir, kProgramName);
    std::string text = "[Desktop Entry]\nType=Application\nVersion=1.4\n";
    text += "Name=" + WStringToUtf8(pressa::shellext::kProductTitle) + "\n";
    text += "Exec=" + QuoteExecArgument(program) + "\n";
    text += "TryExec=" + EscapeValue(program) + "\n";
    text += std::string("Icon=") + kIconName + "\n";
    // The program's windows carry this class, so that docks match them to the entry.
    text += "Terminal=false\nCategories=Utility;FileTools;\nStartupWMClass=Pressa\n";
    return text;
}

std::string CategoryEntry(CompressKind kind, const std::string& bindir, const std::vector<std::string>& types) {
    if (!IsKind(kind)) return {};
    const std::string launcher = Join(bindir, kLauncherName);
    const std::string keyword = WStringToUtf8(pressa::shellext::GetKeyword(kind));
    std::string text = "[Desktop Entry]\nType=Application\nVersion=1.4\n";
    text += "Name=" + WStringToUtf8(pressa::shellext::GetCaption(kind, pressa::shellext::kModeExplorerCommand)) + "\n";
    text += "Exec=" + QuoteExecArgument(launcher) + " " + keyword + " %F\n";
    text += "TryExec=" + EscapeValue(launcher) + "\n";
    text += std::string("Icon=") + kIconName + "\n";
    // Shown by file managers for its types, never in the application list.
    text += "Terminal=false\nNoDisplay=true\nMimeType=";
    for (const std::string& type : types) text += type + ";";
    text += "\n";
    return text;
}

}  // namespace pressa::launcher
