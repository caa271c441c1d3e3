// A crash-catcher library whose entry point hands out no interface.
extern "C" __attribute__((visibility("default"))) void* getBLLDumpCatchMgrExportInterface() { return nullptr; }
