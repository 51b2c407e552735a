/*
 * Stands between the program and libcurl: the curl functions defined at the end each fetch a table
 * of function pointers and call through it. The first fetch runs load(), which opens the library,
 * fills the table and sets curl up; loaded() keeps the outcome, good or bad, for the rest of the
 * process. curl() hands out the table only if all of that worked, so a forwarder has a single null
 * check to make. A further curl function needs a field in Curl, a bind() line in load() and a
 * forwarder.
 */
#include "platform/linux/curl_library.hpp"

#include <dlfcn.h>

#include <cstdarg>
#include <string>
#include <utility>

// Hidden: were these definitions ever exported, the library's own calls of its public
// functions would come back here instead of reaching its own.
#pragma GCC visibility push(hidden)
#include <curl/curl.h>
#pragma GCC visibility pop

namespace tw {
namespace {

// The types come from curl's own declarations, so a pointer cannot drift from the header the
// callers were compiled with.
struct Curl {
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_pause) easy_pause = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
    decltype(&curl_multi_init) multi_init = nullptr;
    decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&curl_multi_perform) multi_perform = nullptr;
    decltype(&curl_multi_poll) multi_poll = nullptr;
    decltype(&curl_multi_wakeup) multi_wakeup = nullptr;
    decltype(&curl_multi_timeout) multi_timeout = nullptr;
    decltype(&curl_multi_info_read) multi_info_read = nullptr;
};

struct Loaded {
    Curl curl;
    bool ok = false;
    std::string error;  // why not, when not ok
};

std::string& library_file() {
    static std::string file = "libcurl.so.4";
    return file;
}

// Looks up one function and remembers only the first name not found: without curl_multi_poll and
// curl_multi_wakeup the error names curl_multi_poll, which load() asks for first.
template <class F>
bool bind(void* library, F& function, const char* name, std::string& missing) {
    function = reinterpret_cast<F>(dlsym(library, name));
    if (function == nullptr && missing.empty())
        missing = name;
    return function != nullptr;
}

Loaded load(const std::string& file) {
    Loaded loaded;
    // Kept for the rest of the process, like everything the program makes with it.
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        // dlerror() may have nothing to say; a null pointer must not reach std::string, so the
        // file name takes its place.
        const char* why = dlerror();
        loaded.error = "the HTTP library could not be loaded: " + std::string(why ? why : file);
        return loaded;
    }
    Curl& c = loaded.curl;
    std::string missing;
    bind(library, c.global_init, "curl_global_init", missing);
    bind(library, c.easy_init, "curl_easy_init", missing);
    bind(library, c.easy_cleanup, "curl_easy_cleanup", missing);
    bind(library, c.easy_setopt, "curl_easy_setopt", missing);
    bind(library, c.easy_getinfo, "curl_easy_getinfo", missing);
    bind(library, c.easy_perform, "curl_easy_perform", missing);
    bind(library, c.easy_pause, "curl_easy_pause", missing);
    bind(library, c.easy_strerror, "curl_easy_strerror", missing);
    bind(library, c.slist_append, "curl_slist_append", missing);
    bind(library, c.slist_free_all, "curl_slist_free_all", missing);
    bind(library, c.multi_init, "curl_multi_init", missing);
    bind(library, c.multi_cleanup, "curl_multi_cleanup", missing);
    bind(library, c.multi_add_handle, "curl_multi_add_handle", missing);
    bind(library, c.multi_remove_handle, "curl_multi_remove_handle", missing);
    bind(library, c.multi_perform, "curl_multi_perform", missing);
    bind(library, c.multi_poll, "curl_multi_poll", missing);
    bind(library, c.multi_wakeup, "curl_multi_wakeup", missing);
    bind(library, c.multi_timeout, "curl_multi_timeout", missing);
    bind(library, c.multi_info_read, "curl_multi_info_read", missing);
    // One missing function rejects the whole library, so no forwarder has to test a single
    // pointer.
    if (!missing.empty()) {
        loaded.error = "the HTTP library " + file + " has no " + missing + " (too old)";
        return loaded;
    }
    // Once for the process, before any handle: curl's set-up is not safe beside other calls.
    if (const CURLcode code = c.global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
        // Calls through the table, not curl_easy_strerror(): that forwarder would enter loaded()
        // again while its static is still being built by this very call.
        loaded.error =
            "the HTTP library could not be set up: " + std::string(c.easy_strerror(code));
        return loaded;
    }
    loaded.ok = true;
    return loaded;
}

// C++ builds a local static once even when threads race for it: latecomers wait until load()
// returns. A failure is kept as well, so the library is not tried again.
const Loaded& loaded() {
    static const Loaded once = load(library_file());
    return once;
}

// The library's functions, or none when it could not be opened.
const Curl* curl() {
    const Loaded& l = loaded();
    return l.ok ? &l.curl : nullptr;
}

}  // namespace

Status open_http_library() {
    if (const Loaded& l = loaded(); !l.ok)
        return fail(l.error);
    return {};
}

// Must run before other threads use curl; a change after the first load has no effect, because
// loaded() has its result by then.
void set_http_library_file(std::string file) {
    library_file() = std::move(file);
}

}  // namespace tw

// The functions the program calls, as curl declares them. Names in parentheses: curl's header
// makes some of them type-checking macros.

CURLcode(curl_global_init)(long flags) {
    const tw::Curl* c = tw::curl();
    return c != nullptr ? c->global_init(flags) : CURLE_FAILED_INIT;
}

CURL*(curl_easy_init)() {
    const tw::Curl* c = tw::curl();
    return c != nullptr ? c->easy_init() : nullptr;
}

// Without the library no handle was ever given out, so there is nothing to release.
void(curl_easy_cleanup)(CURL* handle) {
    if (const tw::Curl* c = tw::curl())
        c->easy_cleanup(handle);
}

CURLcode(curl_easy_setopt)(CURL* handle, CURLoption option, ...) {
    const tw::Curl* c = tw::curl();
    if (c == nullptr)
        return CURLE_FAILED_INIT;
    // One argument follows, of the type the option's number says: curl reads it the same way.
    using AnyFunction = void (*)();
    va_list args;
    va_start(args, option);
    CURLcode code;
    // The type groups start at rising numbers, so the first bound that exceeds the option picks
    // its type: CURLOPT_TIMEOUT_MS is 155 and takes a long, CURLOPT_URL 10002 a pointer,
    // CURLOPT_WRITEFUNCTION 20011 a function, CURLOPT_MAXFILESIZE_LARGE 30117 a curl_off_t. The
    // caller must pass exactly that type, hence 1L and not 1, since nothing converts a variadic
    // argument.
    if (option < CURLOPTTYPE_OBJECTPOINT)
        code = c->easy_setopt(handle, option, va_arg(args, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        code = c->easy_setopt(handle, option, va_arg(args, void*));
    else if (option < CURLOPTTYPE_OFF_T)
        code = c->easy_setopt(handle, option, va_arg(args, AnyFunction));
    else if (option < CURLOPTTYPE_BLOB)
        code = c->easy_setopt(handle, option, va_arg(args, curl_off_t));
    else
        code = c->easy_setopt(handle, option, va_arg(args, void*));
    va_end(args);
    return code;
}

CURLcode(curl_easy_getinfo)(CURL* handle, CURLINFO info, ...) {
    const tw::Curl* c = tw::curl();
    if (c == nullptr)
        return CURLE_FAILED_INIT;
    // Every item is answered through one pointer.
    va_list args;
    va_start(args, info);
    // The pointer must lead to the type the item calls for, such as a long for
    // CURLINFO_RESPONSE_CODE.
    const CURLcode code = c->easy_getinfo(handle, info, va_arg(args, void*));
    va_end(args);
    return code;
}

CURLcode(curl_easy_perform)(CURL* handle) {
    const tw::Curl* c = tw::curl();
    return c != nullptr ? c->easy_perform(handle) : CURLE_FAILED_INIT;
}

CURLcode(curl_easy_pause)(CURL* handle, int bitmask) {
    const tw::Curl* c = tw::curl();
    return c != nullptr ? c->easy_pause(handle, bitmask) : CURLE_FAILED_INIT;
}

// Without the library the code is ignored and the load error returned; its text lives in the
// static record, so the pointer outlasts the call.
const char*(curl_easy_strerror)(CURLcode code) {
    const tw::Curl* c = tw::curl();
    return c != nullptr ? c->easy_strerror(code) : tw::loaded().error.c_str();
}

curl_slist*(curl_slist_append)(curl_slist* list, const char* text) {
    const tw::Curl* c = tw::curl();
    return c != nullptr ? c->slist_append(list, text) : nullptr;
}

void(curl_slist_free_all)(curl_slist* list) {
    if (const tw::Curl* c = tw::curl())
        c->slist_free_all(list);
}

CURLM*(curl_multi_init)() {
    const tw::Curl* c = tw::curl();
    return c != nullptr ? c->multi_init() : nullptr;
}

CURLMcode(curl_multi_cleanup)(CURLM* multi) {
    const tw::Curl* c = tw::curl();
    return c != nullptr ? c->multi_cleanup(multi) : CURLM_BAD_HANDLE;
}

CURLMcode(curl_multi_add_handle)(CURLM* multi, CURL* handle) {
    const tw::Curl* c = tw::curl();
    return c != nullptr ? c->multi_add_handle(multi, handle) : CURLM_BAD_HANDLE;
}

CURLMcode(curl_multi_remove_handle)(CURLM* multi, CURL* handle) {
    const tw::Curl* c = tw::curl();
    return c != nullptr ? c->multi_remove_handle(multi, handle) : CURLM_BAD_HANDLE;
}

CURLMcode(curl_multi_perform)(CURLM* multi, int* running) {
    const tw::Curl* c = tw::curl();
    // A zero count lets a loop that runs until no transfer is left come to its end.
    if (c == nullptr) {
        if (running != nullptr)
            *running = 0;
        return CURLM_BAD_HANDLE;
    }
    return c->multi_perform(multi, running);
}

// Without the library this returns at once instead of waiting and leaves ready untouched, so a
// loop has to look at the result.
CURLMcode(curl_multi_poll)(CURLM* multi, curl_waitfd extra[], unsigned int extra_count,
                           int timeout_ms, int* ready) {
    const tw::Curl* c = tw::curl();
    return c != nullptr ? c->multi_poll(multi, extra, extra_count, timeout_ms, ready)
                        : CURLM_BAD_HANDLE;
}

CURLMcode(curl_multi_wakeup)(CURLM* multi) {
    const tw::Curl* c = tw::curl();
    return c != nullptr ? c->multi_wakeup(multi) : CURLM_BAD_HANDLE;
}

// Without the library ms is not written.
CURLMcode(curl_multi_timeout)(CURLM* multi, long* ms) {
    const tw::Curl* c = tw::curl();
    return c != nullptr ? c->multi_timeout(multi, ms) : CURLM_BAD_HANDLE;
}

CURLMsg*(curl_multi_info_read)(CURLM* multi, int* left) {
    const tw::Curl* c = tw::curl();
    // Null with none left ends a loop that drains the messages.
    if (c == nullptr) {
        if (left != nullptr)
            *left = 0;
        return nullptr;
    }
    return c->multi_info_read(multi, left);
}
