// A library that offers no crash-catcher entry point.
extern "C" int crashcatch_unrelated_entry() { return 1; }
