/*
 * Makes an HTTP request and follows redirects itself, so that each address passes the caller's
 * scope check before it is contacted. scoped_fetch loops over check, transfer and rewrite:
 * perform_hop makes one request on a fresh curl handle, and prepare_next_hop turns the request
 * into the one for the next address. During a transfer curl calls on_header and on_body, which
 * fill the hop's response, and on_progress, which watches the stop token.
 */
#include "platform/linux/scoped_fetch.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "common/url.hpp"
#include "platform/linux/curl_library.hpp"

namespace tw {
namespace {

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

bool same_text_nocase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string origin_of(std::string_view address) {
    const auto url = parse_url(address);
    return url ? url_origin(*url) : std::string();
}

struct Hop {
    PageFetchResponse response;
    std::string location;  // absolute, for a redirect
};

// Appends straight into the response's body, so the Hop must stay in place during the transfer.
struct BodySink {
    std::string& body;
    std::uint64_t max_bytes;
    bool too_large = false;
};

// Counted after decoding, so a small compressed answer cannot unpack past the cap either.
size_t on_body(char* data, size_t size, size_t count, void* out) {
    auto* sink = static_cast<BodySink*>(out);
    const size_t n = size * count;
    // A chunk that would cross the cap is dropped whole: with a cap of 10 and 8 bytes held, 3 more
    // are refused while 2 more still fit.
    if (sink->body.size() + n > sink->max_bytes) {
        // To curl a return of 0 is just a write error; the flag lets perform_hop report the size
        // instead.
        sink->too_large = true;
        return 0;  // ends the transfer
    }
    sink->body.append(data, n);
    return n;
}

// A non-zero return makes curl end the transfer with CURLE_ABORTED_BY_CALLBACK.
int on_progress(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::stop_token*>(stop)->stop_requested() ? 1 : 0;
}

// Gets one header line per call and must return its full size, or curl treats it as an error.
// Lines without a colon, such as the blank one that ends the headers, are passed over.
size_t on_header(char* data, size_t size, size_t count, void* out) {
    auto* response = static_cast<PageFetchResponse*>(out);
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        // A new status line: an interim answer (100 Continue) or a new hop starts over.
        response->headers.clear();
        const auto first = line.find(' ');
        const auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
        // The text after the second space: "HTTP/1.1 404 Not Found" gives "Not Found". It is empty
        // when the server sends no reason, as in HTTP/2.
        response->status_text =
            second == std::string_view::npos ? "" : std::string(line.substr(second + 1));
        return size * count;
    }
    const auto colon = line.find(':');
    if (colon != std::string_view::npos) {
        std::string name(line.substr(0, colon));
        // Names are stored in lower case; a repeated header keeps an entry for each occurrence, in
        // order of arrival.
        std::ranges::transform(name, name.begin(), [](unsigned char c) { return std::tolower(c); });
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        response->headers.emplace_back(std::move(name), std::string(value));
    }
    return size * count;
}

void apply_limits(CURL* c, const PageFetchLimits& limits, const std::stop_token& stop) {
    // curl_easy_setopt is variadic and does not convert its arguments, so each must already have
    // the type the option reads.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(limits.connect_timeout.count()));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, limits.low_speed_bytes);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.low_speed_time.count()));
    // A declared length above the cap ends the transfer before any of the body is read.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_body_bytes));
    // Called about once a second even while nothing arrives, so a stop is seen soon.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    // Only the address is stored, so the token must outlive the transfer.
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &stop);
}

Result<Hop> perform_hop(const PageFetchRequest& request, const PageFetchLimits& limits,
                        const std::stop_token& stop) {
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        auto opened = open_http_library();
        return fail(opened ? std::string("fetch: the HTTP client could not start")
                           : "fetch: the HTTP client could not start: " + opened.error());
    }
    Hop hop;
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    for (const auto& [name, value] : request.headers) {
        // curl sends "Name;" as a header with an empty value, whereas "Name:" would remove the
        // header.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        headers.reset(curl_slist_append(headers.release(), line.c_str()));
    }
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are left to scoped_fetch; curl following them would bypass its scope check.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps curl from using signals for time-outs, which would be unsuitable in a program with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    // CUSTOMREQUEST changes only the method's word; without NOBODY curl would still wait for the
    // body that a HEAD answer announces but never sends.
    if (request.method == "HEAD") {
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    }
    if (!request.body.empty()) {
        // curl does not copy the body, so request must live until the transfer ends; the explicit
        // size lets it contain NUL bytes.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
    }
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    BodySink sink{hop.response.body, limits.max_body_bytes};
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    apply_limits(c, limits, stop);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &hop.response);
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    const CURLcode code = curl_easy_perform(c);
    // A stop requested just as the transfer finishes counts too: the answer is dropped and the
    // fetch reported as cancelled.
    if (code == CURLE_ABORTED_BY_CALLBACK || stop.stop_requested()) {
        return fail(std::string(FETCH_CANCELLED_TEXT));
    }
    // Tested before the general error, which would describe the cut-off body as a failed write.
    if (sink.too_large || code == CURLE_FILESIZE_EXCEEDED) {
        return fail(fetch_too_large_text(limits.max_body_bytes));
    }
    if (code != CURLE_OK) {
        return fail(std::string("fetch: ") + (error[0] != '\0' ? error : curl_easy_strerror(code)));
    }
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &hop.response.status);
    hop.response.url = request.url;
    char* location = nullptr;
    // curl has already resolved a relative Location against the request's address. The text
    // belongs to the handle, so it is copied before the handle is released.
    if (curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location != nullptr) {
        hop.location = location;
    }
    return hop;
}

bool is_redirect(long status) {
    // Other 3xx answers, such as 304, go back to the caller as they are.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Where the next hop goes and what it carries, as browsers do: 303 (and 301/302 after a POST)
// turn into a body-less GET; a new origin never sees the caller's credentials.
void prepare_next_hop(PageFetchRequest& next, long status, const std::string& location) {
    // A POST answered with 302 becomes a GET, while 307 and 308 repeat the method and body. A PUT
    // changes on 303 but not on 301 or 302, and a HEAD stays a HEAD.
    if (status == 303 || ((status == 301 || status == 302) && next.method == "POST")) {
        if (next.method != "HEAD")
            next.method = "GET";
        next.body.clear();
        // These headers describe the body that was just dropped.
        std::erase_if(next.headers, [](const auto& h) {
            return same_text_nocase(h.first, "content-type") ||
                   same_text_nocase(h.first, "content-length");
        });
    }
    // Must run before next.url is overwritten, as that still holds the address just fetched.
    // Headers removed here stay removed, even if a later hop returns to the first origin.
    if (origin_of(location) != origin_of(next.url)) {
        std::erase_if(next.headers, [](const auto& h) {
            return same_text_nocase(h.first, "authorization") ||
                   same_text_nocase(h.first, "cookie");
        });
    }
    next.url = location;
}

}  // namespace

std::string fetch_refused_text(std::string_view address) {
    return "fetch refused: " + std::string(address) + " is not within this window's scope";
}

std::string fetch_too_large_text(std::uint64_t max_body_bytes) {
    return "fetch: the answer is larger than " + std::to_string(max_body_bytes) + " bytes";
}

Result<PageFetchResponse> scoped_fetch(const PageFetchRequest& request, const ScopeCheck& in_scope,
                                       const PageFetchLimits& limits, std::stop_token stop) {
    // A working copy, as redirects rewrite the method, headers, body and address.
    PageFetchRequest next = request;
    for (int hops = 0;; ++hops) {
        if (stop.stop_requested()) {
            return fail(std::string(FETCH_CANCELLED_TEXT));
        }
        if (!in_scope(next.url)) {
            return fail(fetch_refused_text(next.url));
        }
        auto hop = perform_hop(next, limits, stop);
        if (!hop) {
            return fail(std::move(hop.error()));
        }
        // A redirect status without a target cannot be followed and is returned as the final
        // answer.
        if (!is_redirect(hop->response.status) || hop->location.empty()) {
            return std::move(hop->response);
        }
        // hops counts the redirects already followed: a limit of 2 would allow three requests, and
        // a redirect from the third fails.
        if (hops == MAX_FETCH_REDIRECTS) {
            return fail("fetch: too many redirects");
        }
        prepare_next_hop(next, hop->response.status, hop->location);
    }
}

}  // namespace tw
