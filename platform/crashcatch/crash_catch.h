#pragma once
// The crash catcher's interface, as the program reaches it: a shared library loaded by name,
// with one exported entry point that hands out the catcher's interface.
//
// The catcher installs handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT once it knows
// its report folder. A crash writes a record (signal, addresses, backtrace) into that folder,
// using only async-signal-safe calls, and the process then ends as it would have. Nothing is
// sent from the crashing process: the next start hands every record to the observer that
// registers with the manager, and removes it.
#include <cstdint>

// The crash as the observer gets it. ExceptionCode is the signal number, ExceptionFlags the
// signal's si_code, ExceptionAddress the instruction that faulted (else the fault address).
struct EXCEPTION_RECORD {
    uint32_t ExceptionCode = 0;
    uint32_t ExceptionFlags = 0;
    void* ExceptionAddress = nullptr;
    uint32_t NumberParameters = 0;
};
struct EXCEPTION_POINTERS {
    EXCEPTION_RECORD* ExceptionRecord = nullptr;
    void* ContextRecord = nullptr;
};

// The crash-report uploader's side.
class CDumpCatchObserverBase {
public:
    // `info` may be null; `crashText` is the record as written (UTF-8).
    virtual void OnCrash(EXCEPTION_POINTERS* info, const char* crashText) = 0;
    virtual ~CDumpCatchObserverBase() = default;
};

namespace pressa::crashcatch {

class IDumpCatchMgr {
public:
    // Slot 0: registers the observer (kept, not owned) and hands it the records of earlier
    // crashes, oldest first; each record is removed once the observer returns.
    virtual void RegisterObserver(CDumpCatchObserverBase* observer) = 0;

protected:
    ~IDumpCatchMgr() = default;
};

class IDumpCatchExport {
public:
    // Slot 0: the catch manager.
    virtual IDumpCatchMgr* GetDumpCatchMgr() = 0;
    // Slot 1: where records are written and read (created 0700 when missing); installs the
    // signal handlers. False when the folder cannot be used.
    virtual bool SetReportFolder(const char* folder) = 0;

protected:
    ~IDumpCatchExport() = default;
};

// File name of the library, found next to the program first, then by the loader's rules.
inline constexpr char kCrashCatchLibraryName[] = "libcrashwarden.so";
// Name of the exported entry point.
inline constexpr char kCrashCatchExportName[] = "getBLLDumpCatchMgrExportInterface";
using CrashCatchExportFunction = IDumpCatchExport* (*)();

}  // namespace pressa::crashcatch
