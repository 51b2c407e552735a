/*
 * Checks how the curl functions behave when the shared library is loaded at run time, both when
 * its file is missing and when it is there. The missing case runs in a child process, where each
 * call must fail in the way its return type allows and the load error must reach the HTTP client's
 * own message. The other case needs libcurl installed on the machine.
 */
#include "platform/linux/curl_library.hpp"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/linux/curl_http_client.hpp"

namespace tw {
namespace {

constexpr const char* kMissing = "libtw-no-such-http-library.so.4";

// What a process without the library finds, as one text per surprise; empty when every call
// answered as for a failed set-up and said why.
std::string calls_without_the_library() {
    std::string surprises;
    // Collects texts instead of using test assertions, because this runs in the child process and
    // its findings reach the parent only through stderr and the exit code.
    const auto expect = [&](bool held, const char* what) {
        if (!held)
            surprises += std::string(what) + "\n";
    };
    const auto opened = open_http_library();
    expect(!opened, "the library opened");
    const std::string why = opened ? "" : opened.error();
    expect(why.starts_with("the HTTP library could not be loaded: "), "no reason");
    expect(why.find(kMissing) != std::string::npos, "the reason does not name the file");

    expect(curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_FAILED_INIT, "global_init");
    expect(curl_easy_init() == nullptr, "easy_init");
    expect(curl_easy_setopt(nullptr, CURLOPT_URL, "http://127.0.0.1/") == CURLE_FAILED_INIT,
           "setopt");
    long code = 0;
    expect(curl_easy_getinfo(nullptr, CURLINFO_RESPONSE_CODE, &code) == CURLE_FAILED_INIT,
           "getinfo");
    expect(curl_easy_perform(nullptr) == CURLE_FAILED_INIT, "perform");
    // Without the library there is no table of error texts, so the load failure is returned even
    // for an unrelated code.
    expect(why == curl_easy_strerror(CURLE_COULDNT_CONNECT), "strerror");
    expect(curl_slist_append(nullptr, "Accept: */*") == nullptr, "slist_append");
    // These two return nothing to check; getting past them without a crash is the test.
    curl_slist_free_all(nullptr);
    curl_easy_cleanup(nullptr);
    expect(curl_multi_init() == nullptr, "multi_init");
    // Starting at 7 shows that the failing calls really write 0 to their outputs.
    int running = 7, left = 7;
    expect(curl_multi_perform(nullptr, &running) == CURLM_BAD_HANDLE && running == 0,
           "multi_perform");
    expect(curl_multi_info_read(nullptr, &left) == nullptr && left == 0, "multi_info_read");
    expect(curl_multi_poll(nullptr, nullptr, 0, 10, nullptr) == CURLM_BAD_HANDLE, "multi_poll");

    HttpRequest request;
    request.method = "GET";
    request.url = "http://127.0.0.1:9/";
    const auto answer = CurlHttpClient().exchange(request);
    expect(!answer && answer.error().text == "could not start an HTTP request: " + why,
           "the client's failure does not say why");
    return surprises;
}

TEST(CurlLibrary, WithoutTheLibraryEveryCallFailsAndSaysWhichFileIsMissing) {
    // A process of its own, started afresh: the library opens once per process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The file name must be set before the first open. A surprise both changes the exit code to 1
    // and breaks the empty-stderr pattern, so the parent prints which call misbehaved.
    EXPECT_EXIT(
        {
            set_http_library_file(kMissing);
            const std::string surprises = calls_without_the_library();
            std::fputs(surprises.c_str(), stderr);
            std::exit(surprises.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "^$");
}

TEST(CurlLibrary, OpensOnceAndAnswersTheSameEveryTime) {
    EXPECT_TRUE(open_http_library());
    EXPECT_TRUE(open_http_library());
    // This is libcurl's own text for CURLE_OK, so the call reached the loaded library and not the
    // failure answer.
    EXPECT_STREQ(curl_easy_strerror(CURLE_OK), "No error");
}

}  // namespace
}  // namespace tw
