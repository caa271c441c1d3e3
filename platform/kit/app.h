#pragma once
// The kit's application object and what it owns: resource providers, named ids, strings and
// colours, the object factories, the translator and the message loop of the interface
// thread.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "platform/kit/layout_size.h"
#include "platform/kit/message.h"
#include "platform/kit/msgloop.h"
#include "platform/kit/obj_ref.h"
#include "platform/kit/render.h"

namespace SOUI {

class SWindow;
class ISkinObj;

// ---- resources ----------------------------------------------------------------------------

// Where layouts, images and other resources come from, by type ("LAYOUT", "IMG", ...) and
// name; both are matched without regard to case.
struct IResProvider : public IObjRef {
    virtual bool HasResource(const SStringW& type, const SStringW& name) = 0;
    virtual bool GetRawBuffer(const SStringW& type, const SStringW& name, std::string& out) = 0;
    // A file that holds the resource (UTF-8), or empty when it is not a file.
    virtual std::string GetFilePath(const SStringW& type, const SStringW& name) = 0;
};

// Resources in a folder, found through the folder's "index.xml":
//   <resource>
//     <LAYOUT><file name="XML_MAINWND" path="layout/main.xml"/></LAYOUT>
//     <IMG><file name="logo" path="image/logo.png"/></IMG>
//   </resource>
// Paths are relative to the folder and may not leave it.
class SResProviderFiles : public TObjRefImpl<IResProvider> {
public:
    bool Init(const std::string& utf8Folder);
    bool HasResource(const SStringW& type, const SStringW& name) override;
    bool GetRawBuffer(const SStringW& type, const SStringW& name, std::string& out) override;
    std::string GetFilePath(const SStringW& type, const SStringW& name) override;
    const std::string& GetFolder() const { return folder_; }

private:
    std::string folder_;
    std::map<SStringW, std::map<SStringW, std::string>> index_;  // lower-case type -> lower-case name -> path
};

// Splits "TYPE:name" at the first colon; answers false when there is none.
bool SplitResId(const SStringW& resId, SStringW& type, SStringW& name);

// ---- named values -------------------------------------------------------------------------

struct SNamedID {
    const wchar_t* name;
    int id;
};

// ---- translator ---------------------------------------------------------------------------

// One language: texts by context and source. Loaded from
//   <language name="en"><context name="text"><item src="确定">OK</item>...</context></language>
class STranslator : public TObjRefImpl<IObjRef> {
public:
    bool Load(pugi::xml_node languageNode);
    const SStringW& GetLanguage() const { return lang_; }
    // Answers whether the text is in the table; `out` then holds the translation.
    bool tr(const SStringW& src, const SStringW& ctx, SStringW& out) const;

private:
    SStringW lang_;
    std::map<SStringW, std::map<SStringW, SStringW>> table_;  // context -> source -> text
};

class STranslatorMgr {
public:
    // Installs a language (replacing one with the same name).
    bool InstallTranslator(STranslator* tr);
    bool UninstallTranslator(const SStringW& lang);
    // Selects the language that tr() uses; an empty name (or the source language) means no
    // translation. Host windows re-read their texts.
    void SetLanguage(const SStringW& lang);
    const SStringW& GetLanguage() const { return lang_; }
    // The text for the current language; the source text when it has no translation. The
    // context is tried first, then any context.
    SStringW tr(const SStringW& src, const SStringW& ctx) const;

private:
    std::vector<SAutoRefPtr<STranslator>> translators_;
    SStringW lang_;
};

// ---- object factories ---------------------------------------------------------------------

enum SObjectType { Window = 1, Skin = 2 };

class SObjectFactoryMgr {
public:
    using WindowCreator = std::function<SWindow*()>;
    using SkinCreator = std::function<ISkinObj*()>;
    // Names are stored in lower case; answers false when one exists and `replace` is false.
    bool RegisterWindowFactory(const SStringW& name, WindowCreator fn, bool replace = false);
    bool RegisterSkinFactory(const SStringW& name, SkinCreator fn, bool replace = false);
    bool UnregisterFactory(const SStringW& name, SObjectType type);
    SWindow* CreateWindowByName(const SStringW& name) const;
    ISkinObj* CreateSkinByName(const SStringW& name) const;
    bool HasFactory(const SStringW& name, SObjectType type) const;

private:
    std::map<SStringW, WindowCreator> windows_;
    std::map<SStringW, SkinCreator> skins_;
};

// ---- application --------------------------------------------------------------------------

class SHostWnd;

enum class HostKind { Auto, Headless, Gtk };

class SApplication {
public:
    // One application per process. `hostClassName` is the class name of host windows
    // (FindWindowW looks it up). Host kind Auto uses GTK when a display opens and
    // PRESSA_KIT_HEADLESS is not set, else the headless host.
    explicit SApplication(void* renderFactory = nullptr, HINSTANCE hInst = nullptr,
                          const wchar_t* hostClassName = L"SOUIHOST", HostKind host = HostKind::Auto);
    ~SApplication();
    SApplication(const SApplication&) = delete;
    SApplication& operator=(const SApplication&) = delete;

    static SApplication& getSingleton();
    static SApplication* getSingletonPtr();

    const SStringW& GetHostClassName() const { return hostClass_; }
    HINSTANCE GetInstance() const { return hInst_; }
    HostKind GetHostKind() const { return hostKind_; }
    bool IsHeadless() const { return hostKind_ == HostKind::Headless; }

    // Resource providers: searched newest first.
    void AddResProvider(IResProvider* provider, const wchar_t* uidef = nullptr);
    bool RemoveResProvider(IResProvider* provider);
    void SetSystemResProvider(IResProvider* provider) { sysProvider_ = provider; }
    bool LoadRawBuffer(const SStringW& type, const SStringW& name, std::string& out);
    bool HasResource(const SStringW& type, const SStringW& name);
    // "TYPE:name"; a reference without a type is a LAYOUT.
    bool LoadXmlDocument(pugi::xml_document& doc, const SStringW& resId);
    bool LoadXmlDocument(pugi::xml_document& doc, const SStringW& name, const SStringW& type);
    // Images by "TYPE:name" (a name alone tries IMG, PNG, JPG, GIF, BMP, ICON); cached.
    IBitmap* LoadImage(const SStringW& resId);
    // Loads the UI definition "uidef:xml_init"-style file: <uidef><skin/><style/><string/><color/></uidef>.
    bool LoadUiDef(const SStringW& resId);

    // Named ids (the element-name table), strings and colours.
    void InitIdMap(const SNamedID* ids, int count, bool sorted = false);
    int Name2ID(const SStringW& name) const;  // 0 when unknown
    SStringW ID2Name(int id) const;
    void SetNamedString(const SStringW& name, const SStringW& value) { strings_[name] = value; }
    void SetNamedColor(const SStringW& name, COLORREF cr) { colors_[name] = cr; }
    int LoadNamedStrings(pugi::xml_node node);
    int LoadNamedColors(pugi::xml_node node);
    bool GetNamedString(const SStringW& name, SStringW& out) const;
    bool GetNamedColor(const SStringW& name, COLORREF& out) const;
    // Resolves "@string/name" and "@color/name" references; other text comes back unchanged.
    SStringW ResolveString(const SStringW& text) const;

    // Factories and the standard window and skin classes.
    SObjectFactoryMgr& GetFactory() { return factory_; }
    template <class T>
    bool RegisterWindowClass(bool replace = false) {
        return factory_.RegisterWindowFactory(
            T::GetClassName(), [] { return static_cast<SWindow*>(new T); }, replace);
    }
    template <class T>
    bool RegisterSkinClass(bool replace = false) {
        return factory_.RegisterSkinFactory(
            T::GetClassName(), [] { return static_cast<ISkinObj*>(new T); }, replace);
    }
    SWindow* CreateWindowByName(const SStringW& name) const { return factory_.CreateWindowByName(name); }
    ISkinObj* CreateSkinByName(const SStringW& name) const { return factory_.CreateSkinByName(name); }

    STranslatorMgr& GetTranslator() { return translator_; }

    // Runs the interface thread's loop until `hMainWnd` is destroyed (or the loop is quit);
    // answers the exit code.
    int Run(HWND hMainWnd);
    SMessageLoop* GetMsgLoop() { return loop_.get(); }
    // A host window was destroyed: ends Run when it was the main window.
    void OnHostDestroyed(HWND hWnd);

    // Host windows register here so that language changes and tests can reach them.
    void RegisterHost(SHostWnd* host);
    void UnregisterHost(SHostWnd* host);
    const std::vector<SHostWnd*>& GetHosts() const { return hosts_; }

private:
    static SApplication* instance_;
    HINSTANCE hInst_;
    SStringW hostClass_;
    HostKind hostKind_;
    std::vector<SAutoRefPtr<IResProvider>> providers_;
    SAutoRefPtr<IResProvider> sysProvider_;
    std::map<SStringW, SAutoRefPtr<IBitmap>> images_;
    std::map<SStringW, int> ids_;
    std::map<int, SStringW> idNames_;
    std::map<SStringW, SStringW> strings_;
    std::map<SStringW, COLORREF> colors_;
    SObjectFactoryMgr factory_;
    STranslatorMgr translator_;
    std::unique_ptr<SMessageLoop> loop_;
    std::vector<SHostWnd*> hosts_;
    HWND mainWnd_ = nullptr;
};

// Translation with a context ("text" for the program's own texts).
SStringW TR(const SStringW& src, const SStringW& ctx);

}  // namespace SOUI
