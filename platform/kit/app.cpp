/*
 * Implements the kit's application services. SResProviderFiles maps a resource type and name,
 * compared without regard to case, to files listed in a folder's index.xml. SApplication searches
 * its providers newest first, then the system provider, and builds XML documents, cached bitmaps
 * and the uidef's named strings, colors, skins and styles from the bytes it gets. STranslator
 * holds per-context text tables, and STranslatorMgr picks the translator of the current language
 * and tells the host windows when the language changes. The last SApplication constructed is the
 * singleton that TR and the other callers reach; it owns the message loop and the list of host
 * windows.
 */
#include "platform/kit/app.h"

#include <glib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/kit/host_wnd.h"
#include "platform/kit/skin.h"
#include "platform/kit/standard_classes.h"
#include "platform/kit/strconv.h"
#include "platform/kit/style.h"
#include "platform/kit/window.h"

namespace SOUI {
namespace {

// Resource index keys and factory keys are stored lowered, so every lookup through this gets a
// case-insensitive match.
SStringW Lower(const SStringW& s) {
    SStringW t = s;
    return t.MakeLower();
}

// Reads the bytes unchanged; it fails only when the file cannot be opened.
bool ReadWholeFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

// A relative path that stays inside its folder.
bool IsSafeRelativePath(const std::string& p) {
    // Rejects empty and absolute paths, then any slash-separated component that is exactly "..":
    // "img/../x" fails, while "a..b/c" and a trailing "a/" pass.
    if (p.empty() || p[0] == '/') return false;
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find('/', start);
        if (end == std::string::npos) end = p.size();
        // The length test keeps components that merely start with ".." from matching.
        if (p.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

bool SplitResId(const SStringW& resId, SStringW& type, SStringW& name) {
    // Splits at the first colon: "LAYOUT:main" gives LAYOUT and main, "a:b:c" gives a and "b:c".
    // Without a colon both outputs stay untouched.
    size_t colon = resId.find(L':');
    if (colon == SStringW::npos) return false;
    type = resId.substr(0, colon);
    name = resId.substr(colon + 1);
    return true;
}

// ---- file provider ------------------------------------------------------------------------

bool SResProviderFiles::Init(const std::string& utf8Folder) {
    folder_ = utf8Folder;
    // The trailing slash lets GetFilePath join folder and relative path directly.
    if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
    // The index is cleared first, so an Init that fails leaves no stale entries.
    index_.clear();
    pugi::xml_document doc;
    if (!doc.load_file((folder_ + "index.xml").c_str())) return false;
    pugi::xml_node root = doc.child("resource");
    if (!root) return false;
    for (pugi::xml_node type = root.first_child(); type; type = type.next_sibling()) {
        if (type.type() != pugi::node_element) continue;
        // Each element under <resource> is a type, and even one without files gets an empty map.
        auto& names = index_[Lower(S_CA2W(type.name()))];
        for (pugi::xml_node f = type.child("file"); f; f = f.next_sibling("file")) {
            std::string path = f.attribute("path").as_string();
            SStringW name = S_CA2W(f.attribute("name").as_string());
            if (name.empty() || !IsSafeRelativePath(path)) continue;
            // A later file of the same name, in any case, replaces an earlier one.
            names[Lower(name)] = path;
        }
    }
    return true;
}

std::string SResProviderFiles::GetFilePath(const SStringW& type, const SStringW& name) {
    // Answers an empty path when either the type or the name is unknown; callers treat empty as
    // missing.
    auto t = index_.find(Lower(type));
    if (t == index_.end()) return {};
    auto n = t->second.find(Lower(name));
    if (n == t->second.end()) return {};
    return folder_ + n->second;
}

bool SResProviderFiles::HasResource(const SStringW& type, const SStringW& name) {
    return !GetFilePath(type, name).empty();
}

bool SResProviderFiles::GetRawBuffer(const SStringW& type, const SStringW& name, std::string& out) {
    std::string path = GetFilePath(type, name);
    return !path.empty() && ReadWholeFile(path, out);
}

// ---- translator ---------------------------------------------------------------------------

bool STranslator::Load(pugi::xml_node lang) {
    if (!lang) return false;
    // Context names and source texts are kept as written, so their lookups are case-sensitive.
    // Repeated contexts merge into one table.
    lang_ = S_CA2W(lang.attribute("name").as_string());
    for (pugi::xml_node ctx = lang.child("context"); ctx; ctx = ctx.next_sibling("context")) {
        auto& m = table_[S_CA2W(ctx.attribute("name").as_string())];
        for (pugi::xml_node item = ctx.child("item"); item; item = item.next_sibling("item"))
            m[S_CA2W(item.attribute("src").as_string())] = S_CA2W(item.text().as_string());
    }
    // A language without a name fails even when tables were filled.
    return !lang_.empty();
}

bool STranslator::tr(const SStringW& src, const SStringW& ctx, SStringW& out) const {
    // Tries the given context first, then any context that knows the text, in table_'s order; out
    // is untouched when nothing matches.
    auto c = table_.find(ctx);
    if (c != table_.end()) {
        auto it = c->second.find(src);
        if (it != c->second.end()) {
            out = it->second;
            return true;
        }
    }
    for (const auto& [name, m] : table_) {
        auto it = m.find(src);
        if (it != m.end()) {
            out = it->second;
            return true;
        }
    }
    return false;
}

bool STranslatorMgr::InstallTranslator(STranslator* tr) {
    if (!tr) return false;
    // Replaces any translator of the same language, so at most one per language stays installed.
    UninstallTranslator(tr->GetLanguage());
    translators_.emplace_back(tr);
    return true;
}

bool STranslatorMgr::UninstallTranslator(const SStringW& lang) {
    auto it = std::find_if(translators_.begin(), translators_.end(), [&](auto& t) { return t->GetLanguage() == lang; });
    if (it == translators_.end()) return false;
    translators_.erase(it);
    return true;
}

void STranslatorMgr::SetLanguage(const SStringW& lang) {
    // Setting the current language again notifies no one.
    if (lang == lang_) return;
    lang_ = lang;
    // Walks a copy, since OnLanguageChanged may register or unregister host windows.
    if (SApplication* app = SApplication::getSingletonPtr())
        for (SHostWnd* h : std::vector<SHostWnd*>(app->GetHosts())) h->OnLanguageChanged();
}

SStringW STranslatorMgr::tr(const SStringW& src, const SStringW& ctx) const {
    // With no language set or empty text, the source comes back as it is.
    if (lang_.empty() || src.empty()) return src;
    // Only translators of the current language are asked, and the first hit wins.
    for (const auto& t : translators_)
        if (t->GetLanguage() == lang_) {
            SStringW out;
            if (t->tr(src, ctx, out)) return out;
        }
    return src;
}

SStringW TR(const SStringW& src, const SStringW& ctx) {
    // Before any application exists, TR returns the text untranslated.
    SApplication* app = SApplication::getSingletonPtr();
    return app ? app->GetTranslator().tr(src, ctx) : src;
}

// ---- factories ----------------------------------------------------------------------------

bool SObjectFactoryMgr::RegisterWindowFactory(const SStringW& name, WindowCreator fn, bool replace) {
    SStringW key = Lower(name);
    // Without replace, a name already registered in any case is refused and keeps its creator.
    if (!replace && windows_.count(key)) return false;
    windows_[key] = std::move(fn);
    return true;
}

bool SObjectFactoryMgr::RegisterSkinFactory(const SStringW& name, SkinCreator fn, bool replace) {
    SStringW key = Lower(name);
    if (!replace && skins_.count(key)) return false;
    skins_[key] = std::move(fn);
    return true;
}

bool SObjectFactoryMgr::UnregisterFactory(const SStringW& name, SObjectType type) {
    // Every type other than Window is treated as a skin.
    return type == Window ? windows_.erase(Lower(name)) > 0 : skins_.erase(Lower(name)) > 0;
}

SWindow* SObjectFactoryMgr::CreateWindowByName(const SStringW& name) const {
    auto it = windows_.find(Lower(name));
    // Calls the creator on each request, so each call yields a new object, or null for an unknown
    // name.
    return it == windows_.end() ? nullptr : it->second();
}

ISkinObj* SObjectFactoryMgr::CreateSkinByName(const SStringW& name) const {
    auto it = skins_.find(Lower(name));
    return it == skins_.end() ? nullptr : it->second();
}

bool SObjectFactoryMgr::HasFactory(const SStringW& name, SObjectType type) const {
    return type == Window ? windows_.count(Lower(name)) > 0 : skins_.count(Lower(name)) > 0;
}

// ---- application --------------------------------------------------------------------------

SApplication* SApplication::instance_ = nullptr;

SApplication::SApplication(void*, HINSTANCE hInst, const wchar_t* hostClassName, HostKind host)
    : hInst_(hInst), hostClass_(hostClassName ? hostClassName : L"SOUIHOST"), hostKind_(host) {
    // The newest application becomes the singleton.
    instance_ = this;
    if (hostKind_ == HostKind::Auto) {
        // Auto turns headless when PRESSA_KIT_HEADLESS is set, non-empty and not "0"; otherwise it
        // uses GTK when InitGtkHost succeeds.
        const char* env = std::getenv("PRESSA_KIT_HEADLESS");
        bool headless = env && *env && std::string(env) != "0";
        hostKind_ = !headless && pressa::kit::InitGtkHost() ? HostKind::Gtk : HostKind::Headless;
    } else if (hostKind_ == HostKind::Gtk && !pressa::kit::InitGtkHost()) {
        hostKind_ = HostKind::Headless;
    }
    loop_ = std::make_unique<SMessageLoop>();
    RegisterStandardClasses(*this);
}

SApplication::~SApplication() {
    // Destroying one window may delete others (a combo box's drop-down): only those still
    // registered are touched.
    for (SHostWnd* h : std::vector<SHostWnd*>(hosts_))
        if (std::find(hosts_.begin(), hosts_.end(), h) != hosts_.end() && h->m_hWnd && ::IsWindow(h->m_hWnd))
            h->DestroyWindow();
    // The lists are emptied only after the windows are gone, and the skin and style pools are
    // reset last.
    hosts_.clear();
    images_.clear();
    providers_.clear();
    sysProvider_ = nullptr;
    SSkinPoolMgr::getSingleton().Reset();
    SStylePoolMgr::getSingleton().Reset();
    // Another application constructed since then keeps the singleton.
    if (instance_ == this) instance_ = nullptr;
}

// Requires a live application, because instance_ is dereferenced without a check.
SApplication& SApplication::getSingleton() { return *instance_; }
SApplication* SApplication::getSingletonPtr() { return instance_; }

void SApplication::AddResProvider(IResProvider* provider, const wchar_t* uidef) {
    if (!provider) return;
    providers_.emplace_back(provider);
    // The uidef is read at once through every provider, the new one being searched first.
    if (uidef && *uidef) LoadUiDef(uidef);
}

bool SApplication::RemoveResProvider(IResProvider* provider) {
    auto it = std::find_if(providers_.begin(), providers_.end(), [&](auto& p) { return p.get() == provider; });
    if (it == providers_.end()) return false;
    providers_.erase(it);
    return true;
}

bool SApplication::LoadRawBuffer(const SStringW& type, const SStringW& name, std::string& out) {
    // Searches the newest provider first, so a later provider overrides earlier ones; the system
    // provider is tried last.
    for (auto it = providers_.rbegin(); it != providers_.rend(); ++it)
        if ((*it)->GetRawBuffer(type, name, out)) return true;
    return sysProvider_ && sysProvider_->GetRawBuffer(type, name, out);
}

bool SApplication::HasResource(const SStringW& type, const SStringW& name) {
    for (auto it = providers_.rbegin(); it != providers_.rend(); ++it)
        if ((*it)->HasResource(type, name)) return true;
    return sysProvider_ && sysProvider_->HasResource(type, name);
}

bool SApplication::LoadXmlDocument(pugi::xml_document& doc, const SStringW& name, const SStringW& type) {
    std::string data;
    if (!LoadRawBuffer(type, name, data)) return false;
    return static_cast<bool>(doc.load_buffer(data.data(), data.size(), pugi::parse_default, pugi::encoding_auto));
}

bool SApplication::LoadXmlDocument(pugi::xml_document& doc, const SStringW& resId) {
    SStringW type, name;
    // An id without a colon is a layout name: "main" is read as LAYOUT:main.
    if (!SplitResId(resId, type, name)) type = L"LAYOUT", name = resId;
    return LoadXmlDocument(doc, name, type);
}

IBitmap* SApplication::LoadImage(const SStringW& resId) {
    if (resId.empty()) return nullptr;
    // The cache key is the lowered id, so "Img:Logo" and "img:logo" share one bitmap.
    SStringW key = Lower(resId);
    auto cached = images_.find(key);
    if (cached != images_.end()) return cached->second;
    SStringW type, name;
    std::string data;
    bool ok = false;
    if (SplitResId(resId, type, name)) {
        ok = LoadRawBuffer(type, name, data);
    } else {
        // Without a type the image types are tried in this order and the first hit is used.
        for (const wchar_t* t : {L"IMG", L"PNG", L"JPG", L"GIF", L"BMP", L"ICON"})
            if ((ok = LoadRawBuffer(t, resId, data))) break;
    }
    // A failed load is not cached, so the next call tries again.
    if (!ok) return nullptr;
    IBitmap* bmp = IBitmap::LoadFromMemory(data.data(), data.size());
    if (!bmp) return nullptr;
    images_[key].Attach(bmp);
    return bmp;
}

bool SApplication::LoadUiDef(const SStringW& resId) {
    pugi::xml_document doc;
    if (!LoadXmlDocument(doc, resId)) return false;
    pugi::xml_node root = doc.child("uidef");
    // Without a <uidef> root the document's first element is read as one.
    if (!root) root = doc.document_element();
    // Only the first element of each section name is read, and a uidef with no sections still
    // succeeds.
    if (pugi::xml_node n = root.child("string")) LoadNamedStrings(n);
    if (pugi::xml_node n = root.child("color")) LoadNamedColors(n);
    if (pugi::xml_node n = root.child("skin")) SSkinPoolMgr::getSingleton().GetGlobalPool()->LoadSkins(n);
    if (pugi::xml_node n = root.child("style")) SStylePoolMgr::getSingleton().GetGlobalPool()->Init(n);
    return true;
}

// The third argument is ignored. A repeated name takes the newer id, while emplace keeps the first
// name seen for an id.
void SApplication::InitIdMap(const SNamedID* ids, int count, bool) {
    for (int i = 0; i < count; ++i) {
        ids_[ids[i].name] = ids[i].id;
        idNames_.emplace(ids[i].id, ids[i].name);
    }
}

// An unknown name gives 0.
int SApplication::Name2ID(const SStringW& name) const {
    auto it = ids_.find(name);
    return it == ids_.end() ? 0 : it->second;
}

SStringW SApplication::ID2Name(int id) const {
    auto it = idNames_.find(id);
    return it == idNames_.end() ? SStringW() : it->second;
}

int SApplication::LoadNamedStrings(pugi::xml_node node) {
    int n = 0;
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        // The name comes from a name attribute or else the tag, and the value from a value
        // attribute or else the text; a later entry replaces an earlier one.
        SStringW name = S_CA2W(c.attribute("name") ? c.attribute("name").as_string() : c.name());
        SStringW value = S_CA2W(c.attribute("value") ? c.attribute("value").as_string() : c.text().as_string());
        strings_[name] = value;
        ++n;
    }
    return n;
}

int SApplication::LoadNamedColors(pugi::xml_node node) {
    int n = 0;
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        SStringW name = S_CA2W(c.attribute("name") ? c.attribute("name").as_string() : c.name());
        COLORREF cr =
            ParseColor(S_CA2W(c.attribute("value") ? c.attribute("value").as_string() : c.text().as_string()));
        // Unparsable colors are skipped and not counted.
        if (cr == CR_INVALID) continue;
        colors_[name] = cr;
        ++n;
    }
    // The XML form <color border="#ddd" font_nm="#333"/> is read too.
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        COLORREF cr = ParseColor(S_CA2W(a.value()));
        if (cr == CR_INVALID) continue;
        colors_[S_CA2W(a.name())] = cr;
        ++n;
    }
    return n;
}

bool SApplication::GetNamedString(const SStringW& name, SStringW& out) const {
    auto it = strings_.find(name);
    if (it == strings_.end()) return false;
    out = it->second;
    return true;
}

bool SApplication::GetNamedColor(const SStringW& name, COLORREF& out) const {
    auto it = colors_.find(name);
    if (it == colors_.end()) return false;
    out = it->second;
    return true;
}

SStringW SApplication::ResolveString(const SStringW& text) const {
    // The length must exceed the prefix, so a bare "@string/" stays as written. "@string/title"
    // looks up "title", and an unknown name returns the text unchanged.
    if (text.size() > 8 && text.StartsWith(L"@string/")) {
        SStringW out;
        if (GetNamedString(text.Mid(8), out)) return out;
    }
    return text;
}

int SApplication::Run(HWND hMainWnd) {
    mainWnd_ = hMainWnd;
    // The main window is recorded first; without a real window the loop never runs and 0 is
    // returned.
    if (!::IsWindow(hMainWnd)) return 0;
    int code = loop_->Run();
    mainWnd_ = nullptr;
    return code;
}

void SApplication::OnHostDestroyed(HWND hWnd) {
    // Only the main window's destruction ends a running loop, with code 0.
    if (hWnd && hWnd == mainWnd_ && loop_->IsRunning()) loop_->Quit(0);
}

// No check for duplicates is made; UnregisterHost removes every entry of the host.
void SApplication::RegisterHost(SHostWnd* host) { hosts_.push_back(host); }

void SApplication::UnregisterHost(SHostWnd* host) {
    hosts_.erase(std::remove(hosts_.begin(), hosts_.end(), host), hosts_.end());
}

}  // namespace SOUI
