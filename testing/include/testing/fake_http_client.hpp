#pragma once
// An HttpClient for tests: every request is recorded; the answer comes from a handler the test
// sets (or from a queue of scripted answers), so no socket is opened.
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/http_client.hpp"

namespace tw::testing {

class FakeHttpClient final : public HttpClient {
  public:
    using Handler = std::function<Result<HttpResponse>(const HttpRequest&)>;

    void set_handler(Handler handler) {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
    }
    // Answers used in order before the handler is asked.
    void queue(Result<HttpResponse> answer) {
        std::lock_guard lock(mutex_);
        if (answer) {
            queued_.push_back(std::move(*answer));
        } else {
            queued_.push_back(std::unexpected(HttpFailure{std::move(answer.error()), false}));
        }
    }
    // A failure after the reply's head had arrived, while its body was read.
    void queue_body_failure(std::string text) {
        std::lock_guard lock(mutex_);
        queued_.push_back(std::unexpected(HttpFailure{std::move(text), true}));
    }
    static HttpResponse reply(long status, std::string body, HttpHeaders headers = {}) {
        return HttpResponse{status, std::move(headers), std::move(body)};
    }

    Result<HttpResponse> send(const HttpRequest& request) override {
        auto answer = exchange(request);
        if (!answer) {
            return fail(std::move(answer.error().text));
        }
        return std::move(*answer);
    }
    std::expected<HttpResponse, HttpFailure> exchange(const HttpRequest& request) override {
        Handler handler;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
            if (!queued_.empty()) {
                auto next = std::move(queued_.front());
                queued_.pop_front();
                return next;
            }
            handler = handler_;
        }
        if (!handler) {
            return std::unexpected(HttpFailure{"no answer scripted for " + request.url, false});
        }
        auto answer = handler(request);
        if (!answer) {
            return std::unexpected(HttpFailure{std::move(answer.error()), false});
        }
        return std::move(*answer);
    }

    std::vector<HttpRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

  private:
    mutable std::mutex mutex_;
    Handler handler_;
    std::deque<std::expected<HttpResponse, HttpFailure>> queued_;
    std::vector<HttpRequest> requests_;
};

}  // namespace tw::testing
