// Builds the table of element names from the program's layouts.
//
//   pressa_gen_named_ids --index resources/index.xml --fixed resources/named_ids.xml
//                        --cpp out.cpp --header out.h --depfile out.d
//
// The layouts are the LAYOUT and LAYOUTGLOBAL files of the index. Every "name" attribute of
// an element of a layout's tree is an element name (style classes, skins and the host
// element's own name are not). A name keeps the id a layout gives it ("id" with a number or
// IDOK-style name); the fixed list names the ids the program relies on, which layouts must
// agree with. Every other name gets an id from 65536 upward in table order. The table is
// sorted by UTF-16 code units, after the start marker "_name_start" (65535).
//
// Output: the table and one name constant per name (a C++ source), the constants'
// declarations (a header) and the files read (a depfile, so that a changed or added layout
// makes the table again).
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <strings.h>
#include <pugixml.hpp>

namespace fs = std::filesystem;

namespace {

constexpr int kFieldUnits = 52;  // UTF-16 units of a name field, the final zero included
constexpr int kStartId = 65535;
constexpr int kFirstBuildId = 65536;
constexpr const char* kStartName = "_name_start";

struct Name {
    std::u16string units;
    std::string utf8;
    bool hasId = false;
    int id = 0;
    std::string where;  // the file that gave the id
};

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "pressa_gen_named_ids: %s\n", what.c_str());
    std::exit(1);
}

std::u16string ToUtf16(const std::string& s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        char32_t c;
        int extra;
        if (b < 0x80) c = b, extra = 0;
        else if ((b & 0xE0) == 0xC0) c = b & 0x1F, extra = 1;
        else if ((b & 0xF0) == 0xE0) c = b & 0x0F, extra = 2;
        else if ((b & 0xF8) == 0xF0) c = b & 0x07, extra = 3;
        else Fail("a name is not UTF-8: " + s);
        if (i + static_cast<size_t>(extra) >= s.size()) Fail("a name is not UTF-8: " + s);
        for (int k = 1; k <= extra; ++k)
            c = (c << 6) | (static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0x3F);
        i += static_cast<size_t>(extra) + 1;
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

// A layout's "id": a number or one of the dialog ids; anything else assigns none.
bool ParseId(const char* text, int& id) {
    static const std::map<std::string, int> kNamed = {{"IDOK", 1}, {"IDCANCEL", 2}, {"IDYES", 6},
                                                      {"IDNO", 7}, {"IDCLOSE", 8},  {"IDHELP", 9}};
    if (auto it = kNamed.find(text); it != kNamed.end()) {
        id = it->second;
        return true;
    }
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text || *end) return false;
    id = static_cast<int>(v);
    return true;
}

class Collector {
public:
    void Add(const std::string& utf8, const char* idText, const std::string& where) {
        if (utf8.empty()) return;
        Name& n = names_[utf8];
        if (n.utf8.empty()) {
            n.utf8 = utf8;
            n.units = ToUtf16(utf8);
            if (n.units.size() >= static_cast<size_t>(kFieldUnits))
                Fail("the name \"" + utf8 + "\" in " + where + " is longer than 51 UTF-16 units");
        }
        int id = 0;
        if (!idText || !ParseId(idText, id)) return;
        if (n.hasId && n.id != id)
            Fail("\"" + utf8 + "\" has id " + std::to_string(n.id) + " in " + n.where + " but " + std::to_string(id) +
                 " in " + where);
        n.hasId = true;
        n.id = id;
        n.where = where;
    }

    void Layout(pugi::xml_node node, const std::string& where, bool top) {
        static const std::set<std::string> kNotElements = {"themeStyle", "style", "skin", "string", "color"};
        for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element) continue;
            if (kNotElements.count(c.name())) continue;
            bool host = top && strcasecmp(c.name(), "SOUI") == 0;
            if (!host) {
                if (pugi::xml_attribute a = c.attribute("name"))
                    Add(a.value(), c.attribute("id") ? c.attribute("id").value() : nullptr, where);
            }
            Layout(c, where, false);
        }
    }

    std::vector<Name> Sorted() const {
        std::vector<Name> v;
        for (const auto& [k, n] : names_) v.push_back(n);
        std::sort(v.begin(), v.end(), [](const Name& a, const Name& b) { return a.units < b.units; });
        return v;
    }

private:
    std::map<std::string, Name> names_;
};

std::string Arg(int argc, char** argv, const char* key) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], key) == 0) return argv[i + 1];
    Fail(std::string("missing ") + key);
}

// A wide literal of a name (non-ASCII as universal character names).
std::string WideLiteral(const std::u16string& units) {
    std::string out = "L\"";
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            char buf[16];
            std::snprintf(buf, sizeof buf, "\\U%08X", static_cast<unsigned>(c));
            out += buf;
        }
    }
    return out + "\"";
}

// A C++ identifier for a name: other characters become '_', keywords get a trailing '_'.
std::string Identifier(const std::string& name) {
    static const std::set<std::string> kKeywords = {
        "alignas",  "alignof",  "and",       "asm",      "auto",     "bool",      "break",    "case",   "catch",
        "char",     "class",    "const",     "continue", "default",  "delete",    "do",       "double", "else",
        "enum",     "explicit", "export",    "extern",   "false",    "float",     "for",      "friend", "goto",
        "if",       "inline",   "int",       "long",     "mutable",  "namespace", "new",      "not",    "operator",
        "or",       "private",  "protected", "public",   "register", "return",    "short",    "signed", "sizeof",
        "static",   "struct",   "switch",    "template", "this",     "throw",     "true",     "try",    "typedef",
        "typename", "union",    "unsigned",  "using",    "virtual",  "void",      "volatile", "while",  "xor"};
    std::string id;
    for (unsigned char c : name) id.push_back(std::isalnum(c) || c == '_' ? static_cast<char>(c) : '_');
    if (id.empty() || std::isdigit(static_cast<unsigned char>(id[0]))) id.insert(id.begin(), '_');
    if (kKeywords.count(id)) id.push_back('_');
    return id;
}

std::string DepEscape(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == ' ' || c == '#') out.push_back('\\');
        if (c == '$') out.push_back('$');
        out.push_back(c);
    }
    return out;
}

void WriteFile(const std::string& path, const std::string& content) {
    // Unchanged output is left alone, so that nothing that includes it builds again.
    std::ifstream in(path, std::ios::binary);
    std::stringstream old;
    old << in.rdbuf();
    if (in && old.str() == content) return;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) Fail("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
    fs::path index = fs::absolute(Arg(argc, argv, "--index"));
    fs::path fixed = fs::absolute(Arg(argc, argv, "--fixed"));
    std::string cppPath = Arg(argc, argv, "--cpp"), headerPath = Arg(argc, argv, "--header");
    std::string depPath = Arg(argc, argv, "--depfile");
    std::vector<std::string> read = {index.string(), fixed.string()};

    Collector names;
    pugi::xml_document fixedDoc;
    if (!fixedDoc.load_file(fixed.c_str())) Fail("cannot read " + fixed.string());
    for (pugi::xml_node n : fixedDoc.document_element().children("name"))
        names.Add(n.attribute("name").value(), n.attribute("id").value(), fixed.filename().string());

    pugi::xml_document indexDoc;
    if (!indexDoc.load_file(index.c_str())) Fail("cannot read " + index.string());
    for (pugi::xml_node type : indexDoc.document_element().children()) {
        if (strcasecmp(type.name(), "LAYOUT") != 0 && strcasecmp(type.name(), "LAYOUTGLOBAL") != 0) continue;
        for (pugi::xml_node f : type.children("file")) {
            fs::path p = index.parent_path() / f.attribute("path").value();
            pugi::xml_document doc;
            if (!doc.load_file(p.c_str())) Fail("cannot read the layout " + p.string());
            read.push_back(p.string());
            names.Layout(doc, f.attribute("path").value(), true);
        }
    }

    std::vector<Name> table = names.Sorted();
    // Build ids skip those a layout already gives, so every id from the build is unique.
    std::set<int> taken;
    for (const Name& n : table)
        if (n.hasId) taken.insert(n.id);
    int next = kFirstBuildId;
    for (Name& n : table) {
        if (n.hasId) continue;
        while (taken.count(next)) ++next;
        n.id = next++;
    }

    std::ostringstream cpp, header;
    header << "#pragma once\n// Made by the build from the layouts (tools/named_ids); do not edit.\n\n"
              "namespace pressa::ui::name {\n\n";
    cpp << "// Made by the build from the layouts (tools/named_ids); do not edit.\n"
           "#include \"ui/named_ids.h\"\n#include \"ui/named_ids_names.h\"\n\nnamespace pressa::ui {\n\n"
           "const NamedIdEntry kNamedIdTable[] = {\n    {"
        << WideLiteral(ToUtf16(kStartName)) << ", " << kStartId << "},\n";
    for (const Name& n : table) cpp << "    {" << WideLiteral(n.units) << ", " << n.id << "},\n";
    cpp << "};\n\nconst int kNamedIdCount = " << table.size() + 1 << ";\n\n"
        << "const wchar_t* const kNameConstants[] = {\n";
    for (size_t i = 0; i < table.size(); ++i) cpp << "    kNamedIdTable[" << i + 1 << "].name,\n";
    cpp << "};\n\nconst int kNameConstantCount = " << table.size() << ";\n\nnamespace name {\n\n";
    std::set<std::string> used;
    for (size_t i = 0; i < table.size(); ++i) {
        std::string id = Identifier(table[i].utf8);
        while (!used.insert(id).second) id.push_back('_');
        header << "extern const wchar_t* const " << id << ";\n";
        cpp << "const wchar_t* const " << id << " = kNamedIdTable[" << i + 1 << "].name;\n";
    }
    header << "\n}  // namespace pressa::ui::name\n";
    cpp << "\n}  // namespace name\n\n}  // namespace pressa::ui\n";
    WriteFile(headerPath, header.str());
    WriteFile(cppPath, cpp.str());

    std::string dep = DepEscape(fs::absolute(cppPath).string()) + ":";
    for (const std::string& r : read) dep += " \\\n  " + DepEscape(r);
    WriteFile(depPath, dep + "\n");
    return 0;
}
