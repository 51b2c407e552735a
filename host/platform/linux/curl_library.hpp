#pragma once
// libcurl is opened when the program first makes a request, not by the loader before main. It
// brings a dozen libraries of its own (TLS, LDAP, SSH, Kerberos), and every library the loader
// maps before main slows every symbol look-up of the start, while the first screen makes no
// request before its page has loaded. Opened with its own symbols kept to itself, it joins
// nothing that the rest of the program looks up.
//
// The program calls curl's functions as <curl/curl.h> declares them: curl_library.cpp defines
// the ones it uses, each opening the library on first use and passing the call on. Without the
// library every one of them answers as curl does when it cannot start (no handle,
// CURLE_FAILED_INIT, CURLM_BAD_HANDLE) and curl_easy_strerror says what could not be opened.
#include <string>

#include "common/result.hpp"

namespace tw {

// Opens the library and sets it up for the whole process; from any thread. The first call does
// the work and every later one answers what it found: nothing, or why the library is missing.
Status open_http_library();

// The file the first use opens, its ABI name by default. For a test's own process, before the
// first use.
void set_http_library_file(std::string file);

}  // namespace tw
