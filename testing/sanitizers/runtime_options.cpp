// The options of the sanitizers' runtime, built into every sanitized program of the build. The
// runtime asks for them before main (the undefined behaviour runtime at its first report);
// ASAN_OPTIONS in the environment is read after them and wins.

extern "C" {

// The script engine's collector finds its values by scanning the thread's real stack: frames
// moved to the heap (the detection of use after return) would hide them from it, and it would
// free what the program still holds. The engine installs its own handler for the faults of its
// generated code and passes on the faults it does not own to the launcher's, which writes a crash
// report and passes them on in turn: the runtime keeps out of that chain (no handler of its own
// for SIGSEGV, SIGBUS or SIGFPE), so a fault ends the program as it would in the product.
// Leaks are looked for when a program exits (the launcher itself ends with _Exit, so only the
// tests' programs are checked). A report ends the program with SIGABRT, so whatever watches the
// process (a test, the soak) sees a crash, and a core where the shell's limit allows one.
const char* __asan_default_options() {
    return "detect_stack_use_after_return=0:handle_segv=0:handle_sigbus=0:handle_sigfpe=0"
           ":abort_on_error=1"
           ":disable_coredump=0:detect_leaks=1:check_initialization_order=1"
           ":strict_init_order=1";
}

const char* __ubsan_default_options() {
    return "suppressions=" TW_SANITIZER_DIR
           "/ubsan.supp:print_stacktrace=1:halt_on_error=1"
           ":abort_on_error=1";
}
}
