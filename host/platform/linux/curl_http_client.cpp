/*
 * Carries out one HTTP request per call on a fresh curl handle and blocks until it is done.
 * exchange() turns the request into curl options, then curl_easy_perform calls collect_header and
 * collect_body as data arrives, and these fill the response through the pointers given as
 * HEADERDATA and WRITEDATA. Whatever those pointers and the header list refer to must therefore
 * live until the transfer ends. send() is the same exchange with a failure cut down to its text.
 */
#include "platform/linux/curl_http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

#include "platform/linux/curl_library.hpp"

namespace tw {
namespace {

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

struct BodySink {
    std::string* body;
    std::optional<std::uint64_t> max_bytes;
    bool too_large = false;
};

// Refusing the bytes ends the transfer: a body without a declared length stops at the cap.
std::size_t collect_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& sink = *static_cast<BodySink*>(user);
    const std::size_t n = size * count;
    // With a cap of 10 and 8 bytes held, a block of 3 makes 11 and is refused whole; reaching
    // exactly 10 is still allowed.
    if (sink.max_bytes && sink.body->size() + n > *sink.max_bytes) {
        sink.too_large = true;
        return 0;
    }
    sink.body->append(data, n);
    return n;
}

std::string trim(std::string_view text) {
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && is_space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_space(text.back())) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

// Header lines arrive one at a time. A status line starts a new block (an interim 100 answer or a
// followed redirect), so only the last block's headers are kept.
std::size_t collect_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& headers = *static_cast<HttpHeaders*>(user);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        headers.clear();
        return size * count;
    }
    auto colon = line.find(':');
    // The blank line that closes the head lands here too; it must still be reported as taken in
    // full, or curl would abort the transfer.
    if (colon == std::string_view::npos) {
        return size * count;
    }
    std::string name(line.substr(0, colon));
    // HTTP header names ignore case, so they are stored in lower case; a repeated header stays as
    // separate pairs in order of arrival.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    headers.emplace_back(trim(name), trim(line.substr(colon + 1)));
    return size * count;
}

std::string describe(CURLcode code, const char* detail) {
    if (detail != nullptr && detail[0] != '\0') {
        std::string text(detail);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        return text;
    }
    return curl_easy_strerror(code);
}

void set_method(CURL* curl, const HttpRequest& request) {
    if (request.method == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        return;
    }
    if (request.method == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        return;
    }
    // POSTFIELDS alone makes curl send a POST, and curl does not copy the data, so request.body
    // must outlive the transfer. The size is given apart because the body may hold zero bytes. A
    // PUT with a body takes this branch and is then renamed below.
    if (request.method == "POST" || !request.body.empty()) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    }
    if (request.method != "POST") {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
}

}  // namespace

Result<HttpResponse> CurlHttpClient::send(const HttpRequest& request) {
    auto response = exchange(request);
    if (!response) {
        return fail(std::move(response.error().text));
    }
    return std::move(*response);
}

std::expected<HttpResponse, HttpFailure> CurlHttpClient::exchange(const HttpRequest& request) {
    EasyHandle easy(curl_easy_init());
    // No handle can mean that the library never opened; asking again costs nothing, since the
    // first outcome is kept, and adds the reason.
    if (!easy) {
        std::string text = "could not start an HTTP request";
        if (auto opened = open_http_library(); !opened)
            text += ": " + opened.error();
        return std::unexpected(HttpFailure{std::move(text), false});
    }
    CURL* curl = easy.get();
    HttpResponse response;
    char error_text[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
    // A blocking client on worker threads: curl must never raise signals (time-outs through
    // SIGALRM, SIGPIPE on a closed connection) into the process.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // The same list governs redirects, so an https_only request cannot be led on to plain http.
    const char* protocols = request.https_only ? "https" : "http,https";
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    if (request.proxy) {
        curl_easy_setopt(curl, CURLOPT_PROXY, request.proxy->c_str());
    }
    if (request.max_body_bytes) {
        // A declared length over the cap is refused before any of the body is read.
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(*request.max_body_bytes));
    }
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (request.ca_file) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, request.ca_file->c_str());
        // Clears any default certificate folder, so that only the certificates in ca_file count.
        curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    }
    // curl reads 0 as no time limit at all, whereas a connect timeout left unset falls back to
    // curl's own default.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    if (request.connect_timeout.count() > 0) {
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(request.connect_timeout.count()));
    }
    if (!request.user_agent.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERAGENT, request.user_agent.c_str());
    }
    set_method(curl, request);

    curl_slist* raw_headers = nullptr;
    // curl would otherwise hold larger bodies back for a "100 Continue" the servers never send.
    raw_headers = curl_slist_append(raw_headers, "Expect:");
    for (const auto& [name, value] : request.headers) {
        // In curl's notation "X-A:" with nothing after it would remove the header; "X-A;" sends it
        // with an empty value.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        raw_headers = curl_slist_append(raw_headers, line.c_str());
    }
    HeaderList header_list(raw_headers);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, header_list.get());

    BodySink sink{&response.body, request.max_body_bytes};
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collect_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &response.headers);

    CURLcode code = curl_easy_perform(curl);
    // Refused bytes surface as a general write error, so the sink's flag is checked before the
    // code. Both cases need a cap to have been set, which makes the dereference valid.
    if (sink.too_large || code == CURLE_FILESIZE_EXCEEDED) {
        return std::unexpected(HttpFailure{body_too_large_text(*request.max_body_bytes), true});
    }
    // Read before the code is judged, because a failed transfer may have a status too; it is 0
    // when no answer came.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    if (code != CURLE_OK) {
        // A status means the head had arrived: the failure came while the body was read.
        return std::unexpected(HttpFailure{describe(code, error_text), response.status != 0});
    }
    return response;
}

}  // namespace tw
