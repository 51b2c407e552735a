/*
 * Runs a small OAuth account server on the loopback address for tests, over HTTP or, given
 * certificates, HTTPS. An authorize request yields a code bound to its challenge and redirect
 * address; the token route trades that code, or a live refresh token, for new tokens, and the
 * revoke route ends a refresh token. Tests can queue redirects and token replies that take the
 * place of the normal answers, and can read back what was received and issued. Handlers run on
 * server threads while tests call from their own, so this shared state is used under mutex_.
 */
#include "testing/fake_account_server.hpp"

#include <httplib.h>
#include <openssl/sha.h>

#include <array>

namespace tw::testing {
namespace {

// The server's own form decoding, written apart from the launcher's so the two check each other.
std::string decode(const std::string& text) {
    std::string out;
    // A "%" with fewer than two characters after it is copied as it stands; otherwise "%3A"
    // becomes ":" and the index skips both digits.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out.push_back(' ');
        } else if (text[i] == '%' && i + 2 < text.size()) {
            out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Splits without decoding, so an encoded "&" or "=" inside a value does not break it and callers
// can still see how it was encoded. "a=1&b" gives ("a", "1") and ("b", ""); an empty query gives
// one empty pair, not none.
std::vector<std::pair<std::string, std::string>> raw_pairs(const std::string& query) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t start = 0;
    while (start <= query.size()) {
        auto end = query.find('&', start);
        std::string piece = query.substr(start, end == std::string::npos ? end : end - start);
        auto eq = piece.find('=');
        pairs.emplace_back(piece.substr(0, eq),
                           eq == std::string::npos ? "" : piece.substr(eq + 1));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return pairs;
}

// Computes the S256 code challenge for a verifier: the SHA-256 digest in the URL-safe base64
// alphabet, without "=" padding.
std::string b64url_sha256(const std::string& text) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (unsigned char byte : digest) {
        // Only the lowest count bits are still waiting to be written; older ones may stay above
        // them or be shifted out, since the mask with 63 removes them.
        bits = (bits << 8) | byte;
        count += 8;
        while (count >= 6) {
            out.push_back(kAlphabet[(bits >> (count - 6)) & 63]);
            count -= 6;
        }
    }
    // 256 bits fill 42 characters and leave 4 bits, which are moved up by 2 to make the 43rd.
    if (count > 0) {
        out.push_back(kAlphabet[(bits << (6 - count)) & 63]);
    }
    return out;
}

// Returns the first matching field, decoded. The marker for a missing field keeps it apart from
// one that was sent empty.
std::string form_value(const std::string& body, const std::string& key) {
    for (const auto& [k, v] : raw_pairs(body)) {
        if (decode(k) == key) {
            return decode(v);
        }
    }
    return "<absent>";
}

}  // namespace

FakeAccountServer::FakeAccountServer(const TestCertificates* tls) : tls_(tls != nullptr) {
    if (tls != nullptr) {
        server_ =
            std::make_unique<httplib::SSLServer>(tls->server_cert.c_str(), tls->server_key.c_str());
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    // Routes go in before the listening thread starts, so no request can arrive while they are
    // being added.
    install_routes();
    // The system picks a free port, which lets several servers run side by side; base() reports
    // it.
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // listen_after_bind blocks its thread, so the constructor waits here until the server runs and
    // a test can connect as soon as it has the object.
    while (!server_->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

FakeAccountServer::~FakeAccountServer() {
    // Stopping makes listen_after_bind return; without it join would wait forever, and without the
    // join the destruction of a running std::thread would end the process.
    server_->stop();
    thread_.join();
}

std::string FakeAccountServer::base() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

// Takes no lock, because redirect_next_with does. The error text goes into the redirect as given,
// so it must already be fit for a query.
void FakeAccountServer::deny_next_authorize(std::string error) {
    redirect_next_with("error=" + error);
}

void FakeAccountServer::redirect_next_with(std::string pairs) {
    std::lock_guard lock(mutex_);
    next_redirect_.push_back(std::move(pairs));
}

void FakeAccountServer::script_token_reply(ScriptedReply reply) {
    std::lock_guard lock(mutex_);
    scripted_.push_back(std::move(reply));
}

void FakeAccountServer::set_revoke_delay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    revoke_delay_ = delay;
}

// Returns copies, so a test can look through them while handlers go on recording.
std::vector<RecordedRequest> FakeAccountServer::requests(const std::string& path) const {
    std::lock_guard lock(mutex_);
    std::vector<RecordedRequest> found;
    for (const auto& request : requests_) {
        if (request.path == path) {
            found.push_back(request);
        }
    }
    return found;
}

std::vector<std::string> FakeAccountServer::authorize_problems() const {
    std::lock_guard lock(mutex_);
    return authorize_problems_;
}

bool FakeAccountServer::refresh_token_live(const std::string& token) const {
    std::lock_guard lock(mutex_);
    return live_refresh_.contains(token);
}

std::vector<std::string> FakeAccountServer::issued_refresh_tokens() const {
    std::lock_guard lock(mutex_);
    return issued_refresh_;
}

std::vector<std::string> FakeAccountServer::issued_access_tokens() const {
    std::lock_guard lock(mutex_);
    return issued_access_;
}

void FakeAccountServer::install_routes() {
    server_->Get("/oauth/authorize", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        // Recorded before any check, so refused requests can be read back too.
        requests_.push_back(
            {"/oauth/authorize", req.target, req.get_header_value("User-Agent"), ""});
        const auto question = req.target.find('?');
        const auto pairs =
            raw_pairs(question == std::string::npos ? "" : req.target.substr(question + 1));
        static const std::array<std::string, 6> kKeys = {"response_type",  "client_id",
                                                         "redirect_uri",   "state",
                                                         "code_challenge", "code_challenge_method"};
        std::vector<std::string> problems;
        // Both the number of pairs and their order are fixed. The return below on any problem is
        // what makes the indexes 0 to 5 valid further down.
        if (pairs.size() != kKeys.size()) {
            problems.push_back("expected six pairs, got " + std::to_string(pairs.size()));
        }
        for (std::size_t i = 0; i < pairs.size() && i < kKeys.size(); ++i) {
            if (pairs[i].first != kKeys[i]) {
                problems.push_back("pair " + std::to_string(i + 1) + " is " + pairs[i].first);
            }
        }
        if (!problems.empty()) {
            authorize_problems_.insert(authorize_problems_.end(), problems.begin(), problems.end());
            res.status = 400;
            return;
        }
        const std::string redirect_uri = decode(pairs[2].second);
        const std::string state = decode(pairs[3].second);
        const std::string challenge = decode(pairs[4].second);
        // A challenge has 43 characters because that is the length of an unpadded base64url
        // SHA-256 digest. The last condition looks at the undecoded redirect address and insists
        // that its "://" was percent-encoded with capital hex digits.
        if (decode(pairs[0].second) != "code" || decode(pairs[1].second) != "launcher" ||
            decode(pairs[5].second) != "S256" || challenge.size() != 43 ||
            !redirect_uri.starts_with("http://127.0.0.1:") ||
            !redirect_uri.ends_with("/callback") ||
            pairs[2].second.find("%3A%2F%2F") == std::string::npos) {
            authorize_problems_.push_back("bad values: " + req.target);
            res.status = 400;
            return;
        }
        std::string location = redirect_uri + "?";
        // A queued redirect replaces the code for one request, in the order queued; no code is
        // created and the counter stays as it is.
        if (!next_redirect_.empty()) {
            location += next_redirect_.front();
            next_redirect_.pop_front();
        } else {
            const std::string code = "code-" + std::to_string(++counter_);
            // The challenge and redirect address are kept with the code, as the token request must
            // match both.
            codes_[code] = Code{challenge, redirect_uri, false};
            location += "code=" + code;
        }
        // The state goes back exactly as it was encoded, so it needs no second encoding here.
        location += "&state=" + pairs[3].second;
        res.status = 302;
        res.set_header("Location", location);
    });

    server_->Post("/oauth/token", [this](const httplib::Request& req, httplib::Response& res) {
        ScriptedReply reply;
        bool scripted = false;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back({"/oauth/token", req.body, req.get_header_value("User-Agent"),
                                 req.get_header_value("Content-Type")});
            // A scripted reply answers before the grant is looked at, so it uses up no code or
            // refresh token and a later try with the same one can still succeed.
            if (!scripted_.empty()) {
                reply = scripted_.front();
                scripted_.pop_front();
                scripted = true;
            }
        }
        if (scripted) {
            // The delay runs after the lock is released, so other requests and the test's own
            // calls are not held up by it.
            std::this_thread::sleep_for(reply.delay);
            res.status = reply.status;
            res.set_content(reply.body, "application/json");
            return;
        }
        std::lock_guard lock(mutex_);
        const std::string grant = form_value(req.body, "grant_type");
        bool good = form_value(req.body, "client_id") == "launcher";
        if (grant == "authorization_code") {
            auto code = codes_.find(form_value(req.body, "code"));
            // The verifier sent now must hash to the challenge sent with the authorize request.
            // The check against end() comes before the uses of code, so an unknown code is refused
            // without being dereferenced.
            good = good && code != codes_.end() && !code->second.used &&
                   code->second.redirect_uri == form_value(req.body, "redirect_uri") &&
                   code->second.challenge == b64url_sha256(form_value(req.body, "code_verifier"));
            if (code != codes_.end()) {
                code->second.used = true;  // a code is good once, even when this try is refused
            }
        } else if (grant == "refresh_token") {
            const std::string token = form_value(req.body, "refresh_token");
            // The erase both checks the token and spends it, so each refresh token works once.
            // With a wrong client_id it is not reached, and the token stays live.
            good = good && live_refresh_.erase(token) == 1;
        } else {
            good = false;
        }
        if (!good) {
            res.status = 400;
            res.set_content(R"({"error":"invalid_grant","error_description":"no"})",
                            "application/json");
            return;
        }
        // Codes and tokens share one counter: after "code-1" the first exchange gives "access-2"
        // and "refresh-2-secret".
        ++counter_;
        const std::string access = "access-" + std::to_string(counter_);
        const std::string refresh = "refresh-" + std::to_string(counter_) + "-secret";
        live_refresh_.insert(refresh);
        issued_refresh_.push_back(refresh);
        issued_access_.push_back(access);
        res.set_content(R"({"token_type":"Bearer","access_token":")" + access +
                            R"(","refresh_token":")" + refresh + R"(","expires_in":3600})",
                        "application/json");
    });

    server_->Post("/oauth/revoke", [this](const httplib::Request& req, httplib::Response& res) {
        std::chrono::milliseconds delay;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back({"/oauth/revoke", req.body, req.get_header_value("User-Agent"),
                                 req.get_header_value("Content-Type")});
            // The token is dead before the delay begins, so refresh_token_live can already say
            // false while the client still waits for its reply. An unknown token also gets status
            // 200.
            live_refresh_.erase(form_value(req.body, "token"));
            delay = revoke_delay_;
        }
        std::this_thread::sleep_for(delay);
        res.status = 200;
    });
}

}  // namespace tw::testing
