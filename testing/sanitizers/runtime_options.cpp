// The options of the sanitizers' runtime, built into every program of the sanitized build. The
// runtime asks for them before main; ASAN_OPTIONS, LSAN_OPTIONS and UBSAN_OPTIONS in the
// environment are read after them and win.

extern "C" {

// The script engine's collector finds its values by scanning the thread's real stack: frames
// moved to the heap (the detection of use after return) would hide them from it, and it would
// free what the program still holds. The engine installs its own handler for the faults of its
// generated code, which must take over from the runtime's and pass on the faults it does not
// own. A report ends the program with SIGABRT, so whatever watches the process (a test, the
// soak) sees a crash, and a core where the shell's limit allows one.
const char* __asan_default_options() {
    return "detect_stack_use_after_return=0:handle_segv=1:handle_sigbus=1:abort_on_error=1"
           ":disable_coredump=0:detect_leaks=1:check_initialization_order=1"
           ":strict_init_order=1";
}

// The libraries the launcher uses keep caches and type tables for the process's life and leave
// them to the exit: those are not the launcher's leaks (the file lists them).
const char* __lsan_default_options() {
    return "suppressions=" TW_SANITIZER_DIR "/lsan.supp:print_suppressions=0";
}

const char* __ubsan_default_options() {
    return "suppressions=" TW_SANITIZER_DIR
           "/ubsan.supp:print_stacktrace=1:halt_on_error=1"
           ":abort_on_error=1";
}
}
