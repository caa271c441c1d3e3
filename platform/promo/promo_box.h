#pragma once
// The advertising library's interface, as the program reaches it: a shared library loaded by
// name, with four exported functions that hand out and take back its manager. The program
// gives the manager an adapter through which the library pushes status texts into the
// advertising page, and forwards the page's clicks and the user to it.
//
// This build's library is a stand-in without advertising of its own: it serves a page only
// when the program names one (the online inputs configure it), answers every click with the
// status "none", and keeps nothing.

// The program's side, which the library calls.
class IBLLAdvertiseMgrInterface {
public:
    // Slot 0: a status for the advertising page (any text; the program quotes it).
    virtual void SetStatus(const wchar_t* status) = 0;
    virtual ~IBLLAdvertiseMgrInterface() = default;
    // Binds the page function the advertising page calls ("adClick").
    virtual bool BindJs() = 0;
};

// The library's manager.
class IBLLAdvertiseMgr {
public:
    // Slot 0: whether the library serves advertising in the page at `pageUrl` (empty: the
    // program has none configured).
    virtual bool HasAdvertising(const wchar_t* pageUrl) = 0;
    // Slot 1: the page's click, with its three arguments.
    virtual void AdClick(const wchar_t* a, const wchar_t* b, const wchar_t* c) = 0;
    // Slot 2: the adapter the library reports to (kept, not owned; null forgets it).
    virtual void RegisterUI(IBLLAdvertiseMgrInterface* ui) = 0;
    // Slot 3: the user the clicks are on behalf of.
    virtual void SetUser(const wchar_t* userId) = 0;

protected:
    ~IBLLAdvertiseMgr() = default;
};

namespace pressa::promo {

// File name of the library, found next to the program first, then by the loader's rules.
inline constexpr char kPromoLibraryName[] = "libpromobox.so";
// The exports, in the order the program looks them up.
inline constexpr char kGetManagerExport[] = "getBLLAdvertiseMgrDLL";
inline constexpr char kGetManager2Export[] = "getBLLAdvertiseMgrDLL2";
inline constexpr char kReleaseManagerExport[] = "releaseBLLAdvertiseMgrDLL";
inline constexpr char kReleaseManager2Export[] = "releaseBLLAdvertiseMgrDLL2";
using GetManagerFunction = IBLLAdvertiseMgr* (*)();
using ReleaseManagerFunction = void (*)();

// The status the stand-in answers a click with.
inline constexpr wchar_t kStatusNone[] = L"none";

}  // namespace pressa::promo
