/*
 * Stands in for a partner's ticket exchange over HTTP on the loopback interface. The constructor
 * installs the handler, binds a port the system picks and waits until the server's own thread is
 * listening, so base() is usable as soon as the object exists. The handler records the request,
 * then asks answer() for the next scripted reply or, with none queued, one worked out from the
 * ticket. That happens on the server's threads while a test calls the setters and requests(), so
 * the state they share is touched under mutex_.
 */
#include "testing/fake_partner_server.hpp"

#include <httplib.h>

#include <nlohmann/json.hpp>

namespace tw::testing {
namespace {

bool well_formed(const std::string& ticket) {
    if (ticket.size() != 22) {
        return false;
    }
    for (const char c : ticket) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

PartnerReply refused(int status, const std::string& code, const std::string& message) {
    return PartnerReply{status, nlohmann::json{{"error", code}, {"message", message}}.dump()};
}

}  // namespace

FakePartnerServer::FakePartnerServer() : server_(std::make_unique<httplib::Server>()) {
    server_->Post(
        "/auth/tarnwick/exchange", [this](const httplib::Request& req, httplib::Response& res) {
            {
                // The block ends before answer() is called, because answer() takes mutex_ again.
                std::lock_guard lock(mutex_);
                requests_.push_back(PartnerRequest{req.body, req.get_header_value("Content-Type"),
                                                   req.get_header_value("Authorization"),
                                                   req.get_header_value("User-Agent")});
            }
            const PartnerReply reply = answer(req.body);
            // The delay passes with mutex_ free, so a slow reply doesn't hold up script() or
            // requests().
            if (reply.delay.count() > 0) {
                std::this_thread::sleep_for(reply.delay);
            }
            res.status = reply.status;
            res.set_content(reply.body, reply.content_type);
        });
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

FakePartnerServer::~FakePartnerServer() {
    server_->stop();
    thread_.join();
}

std::string FakePartnerServer::base() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

void FakePartnerServer::script(PartnerReply reply) {
    std::lock_guard lock(mutex_);
    scripted_.push_back(std::move(reply));
}

void FakePartnerServer::set_refresh_token(std::optional<std::string> token) {
    std::lock_guard lock(mutex_);
    refresh_token_ = std::move(token);
}

void FakePartnerServer::set_player_tag(std::optional<std::string> tag) {
    std::lock_guard lock(mutex_);
    player_tag_ = std::move(tag);
}

std::vector<PartnerRequest> FakePartnerServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::string FakePartnerServer::access_token_for(const std::string& ticket) {
    return "bm-access-" + ticket;
}

PartnerReply FakePartnerServer::answer(const std::string& body) {
    std::lock_guard lock(mutex_);
    // A scripted reply is used once, in the order added, and the body isn't looked at, so a ticket
    // in it stays unspent.
    if (!scripted_.empty()) {
        PartnerReply next = std::move(scripted_.front());
        scripted_.pop_front();
        return next;
    }
    // With exceptions off, broken JSON gives a discarded value, which is not an object and so gets
    // the 400.
    const auto request = nlohmann::json::parse(body, nullptr, false);
    if (!request.is_object() || !request.contains("ticket") || !request["ticket"].is_string()) {
        return refused(400, "bad_request", "A ticket is required.");
    }
    const std::string ticket = request["ticket"].get<std::string>();
    // The form is checked first, so a malformed ticket never enters used_. insert() reports false
    // for a ticket already there, so a second exchange of it gets 401.
    if (!well_formed(ticket) || !used_.insert(ticket).second) {
        return refused(401, "invalid_ticket", "This ticket is not valid.");
    }
    nlohmann::json reply{{"accessToken", access_token_for(ticket)}};
    if (refresh_token_) {
        reply["refreshToken"] = *refresh_token_;
    }
    reply["user"] =
        player_tag_ ? nlohmann::json{{"playerTag", *player_tag_}} : nlohmann::json::object();
    return PartnerReply{200, reply.dump()};
}

}  // namespace tw::testing
