#include "testing/scripted_browser.hpp"

#include "platform/linux/curl_http_client.hpp"
#include "testing/raw_http.hpp"

namespace tw::testing {
namespace {

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

}  // namespace

Status ScriptedBrowser::open(const std::string& address, LateFailure failed_later) {
    {
        std::lock_guard lock(mutex_);
        opened_.push_back(address);
    }
    if (refuse_) {
        return fail(*refuse_);
    }
    wait();
    if (fail_later_) {
        thread_ = std::thread(
            [why = *fail_later_, failed_later = std::move(failed_later)] { failed_later(why); });
        return {};
    }
    thread_ = std::thread([this, address] { run(address); });
    return {};
}

void ScriptedBrowser::open_by_hand(const std::string& address) {
    wait();
    thread_ = std::thread([this, address] { run(address); });
}

void ScriptedBrowser::wait() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

void ScriptedBrowser::run(std::string address) {
    CurlHttpClient http;
    HttpRequest request;
    request.url = address;
    request.ca_file = ca_file_;
    auto response = http.send(request);
    std::string location;
    if (response) {
        for (const auto& [name, value] : response->headers) {
            if (name == "location") {
                location = value;
            }
        }
    }
    const std::string prefix = "http://127.0.0.1:";
    if (!response || response->status != 302 || !location.starts_with(prefix)) {
        std::lock_guard lock(mutex_);
        problem_ = response ? "no redirect (status " + std::to_string(response->status) + ")"
                            : response.error();
        return;
    }
    const auto slash = location.find('/', prefix.size());
    const auto port = static_cast<std::uint16_t>(
        std::stoi(location.substr(prefix.size(), slash - prefix.size())));
    const std::string redirect = location.substr(slash);

    std::vector<BrowserStep> steps = before_;
    steps.push_back(redirect_);
    for (const auto& step : steps) {
        std::vector<std::string> pieces;
        for (const auto& piece : step.pieces) {
            pieces.push_back(replace_all(piece, "{redirect}", redirect));
        }
        std::string answer = raw_exchange(port, pieces);
        std::lock_guard lock(mutex_);
        answers_.push_back(std::move(answer));
    }
}

std::vector<std::string> ScriptedBrowser::opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
}

std::vector<std::string> ScriptedBrowser::answers() const {
    std::lock_guard lock(mutex_);
    return answers_;
}

std::string ScriptedBrowser::problem() const {
    std::lock_guard lock(mutex_);
    return problem_;
}

}  // namespace tw::testing
