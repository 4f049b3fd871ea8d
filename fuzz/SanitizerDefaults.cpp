// The sanitizers' settings every fuzz target starts with (the environment's options still come after them):
//   - undefined behaviour ends the run, so the fuzzer keeps the input that caused it (by default it is
//     reported and the run goes on, the report lost among the fuzzer's lines);
//   - the leak check counts pointers at any 4-byte alignment: a face's layer records are packed 20-byte
//     records, so every second record holds its texels' address off the 8-byte alignment the check reads by
//     default, and those texels would be reported lost;
//   - the desktop's font library keeps its caches until the process ends: not a leak of ours.
extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }
extern "C" const char* __lsan_default_options() { return "use_unaligned=1"; }
// Weak: a library of the target may name its own (the FBX reader passes over its parsing library's leaks).
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
