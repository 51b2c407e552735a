/*
 * Waits for the browser's redirect as a chain of short tasks instead of a blocked thread. A look
 * polls the listener; a connection it finds is read and judged on the blocking pool, which either
 * ends the wait or starts the next look. Each step schedules at most one successor, so the wait's
 * own fields need no lock, and only the stop request is guarded by a mutex. The accepted
 * connection leaves here unanswered, and answer_redirect writes its page later.
 */
#include "auth/loopback_server.hpp"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "auth/form_encoding.hpp"
#include "auth/sign_in_pages.hpp"
#include "common/unicode_space.hpp"
#include "common/utf8.hpp"

namespace tw {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped at zero so that a passed deadline never becomes a negative wait. Part of a millisecond
// is cut off, so zero can come slightly before the deadline itself.
std::chrono::milliseconds left_until(Clock::time_point until) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    return std::max(left, std::chrono::milliseconds(0));
}

// Accepts bare line feeds as well as CR LF before the empty line.
bool header_complete(std::string_view bytes) {
    return bytes.find("\r\n\r\n") != std::string_view::npos ||
           bytes.find("\n\n") != std::string_view::npos;
}

// Reads until the header block is complete, the size limit is reached, the peer stops sending
// or the connection's time is up; a request split over several packets is read whole. A silent
// pre-connection ends up as an empty request.
std::string read_request(LoopbackConnection& connection, const LoopbackTiming& timing) {
    // One deadline covers all reads together, so a peer that sends byte by byte gains no time:
    // with 1500 ms in total and 1000 ms used, the next read waits at most 500 ms.
    const auto until = Clock::now() + timing.io_timeout;
    std::string request;
    std::vector<char> buffer(timing.read_max);
    while (request.size() < timing.read_max && !header_complete(request)) {
        const auto left = left_until(until);
        if (left.count() == 0) {
            break;
        }
        // The room shrinks by what has arrived, which keeps the request within read_max: after
        // 1000 of 4096 bytes, at most 3096 more are read.
        std::span<char> room(buffer.data(), timing.read_max - request.size());
        auto got = connection.read_some(room, left);
        // An error and the end of the stream are treated alike; what has arrived so far is still
        // judged.
        if (!got || *got == 0) {
            break;
        }
        request.append(buffer.data(), *got);
    }
    return request;
}

void answer(LoopbackConnection& connection, std::string_view bytes, const LoopbackTiming& timing) {
    (void)connection.write_all(bytes, timing.io_timeout);
}

}  // namespace

// For "GET /callback?state=a HTTP/1.1" this gives "/callback?state=a". The bytes are made valid
// UTF-8 first, because the split looks for Unicode white space. The word is copied out, since it
// points into the local text.
std::string request_target(std::string_view request) {
    const std::string text = to_valid_utf8(request);
    std::string_view line(text);
    if (auto end = line.find('\n'); end != std::string_view::npos) {
        line = line.substr(0, end);
    }
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    auto words = split_unicode_whitespace(line);
    return words.size() >= 2 ? std::string(words[1]) : std::string();
}

namespace {

// What one connection asked for: the redirect with the expected state, or a stray request, which
// gets its answer here.
std::optional<AcceptedRedirect> judge_connection(std::unique_ptr<LoopbackConnection> connection,
                                                 const std::string& expected_state,
                                                 const LoopbackTiming& timing) {
    const std::string target = request_target(read_request(*connection, timing));
    const auto question = target.find('?');
    const std::string_view path = std::string_view(target).substr(0, question);
    const std::string query = question == std::string::npos ? "" : target.substr(question + 1);
    // The path is compared exactly and without decoding, so a browser's request for an icon, or
    // "/callback/", counts as stray and the wait goes on.
    if (path != "/callback") {
        answer(*connection, NOT_FOUND_ANSWER, timing);
        return std::nullopt;
    }
    // Only the state decides here. A redirect that reports an error instead of a code is accepted
    // too, and its query is left to the receiver to read.
    const auto state = query_param(query, "state");
    if (!state || *state != expected_state) {
        answer(*connection, BAD_REQUEST_ANSWER, timing);
        return std::nullopt;
    }
    return AcceptedRedirect{query, std::move(connection)};
}

// One wait for one redirect. It must be owned by a shared_ptr, because each scheduled task holds a
// reference to it; once no task is left, the object goes away by itself.
class RedirectWait : public std::enable_shared_from_this<RedirectWait> {
  public:
    RedirectWait(TaskRunner& tasks, std::unique_ptr<LoopbackListener> listener,
                 std::string expected_state, LoopbackTiming timing, RedirectDone done,
                 std::shared_ptr<const RedirectStop> stop)
        : tasks_(tasks),
          listener_(std::move(listener)),
          expected_state_(std::move(expected_state)),
          timing_(timing),
          deadline_(Clock::now() + timing.sign_in_timeout),
          done_(std::move(done)),
          stop_(std::move(stop)) {}

    void look() {
        guarded([&] {
            // Checked before the deadline, so the reason given with the stop wins when both apply.
            if (auto why = stop_ ? stop_->requested() : std::nullopt) {
                return finish(fail(std::move(*why)));
            }
            // Tested on every look, so a stream of connections cannot keep the attempt alive.
            if (Clock::now() > deadline_) {
                return finish(fail(std::string(SIGN_IN_TIMED_OUT)));
            }
            auto accepted = listener_->accept(std::chrono::milliseconds(0));
            if (!accepted) {
                return finish(fail(accepted.error()));
            }
            if (!*accepted) {
                // The last pause is cut to the time left: with 30 ms to go and a poll of 100 ms,
                // the next look comes after 30 ms.
                return tasks_.spawn_after(std::min(timing_.poll, left_until(deadline_)),
                                          [self = shared_from_this()] { self->look(); });
            }
            // Work must be copyable: the connection travels in a shared holder.
            auto connection =
                std::make_shared<std::unique_ptr<LoopbackConnection>>(std::move(*accepted));
            // Reading may block up to the io time-out, which would hold up the task threads. No
            // look is scheduled meanwhile, so connections are judged one after another.
            tasks_.spawn_blocking([self = shared_from_this(), connection] {
                self->guarded([&] { self->judge(std::move(*connection)); });
            });
        });
    }

  private:
    void judge(std::unique_ptr<LoopbackConnection> connection) {
        auto redirect = judge_connection(std::move(connection), expected_state_, timing_);
        if (redirect) {
            return finish(std::move(*redirect));
        }
        // Another connection may already wait: look again at once.
        tasks_.spawn([self = shared_from_this()] { self->look(); });
    }

    // Turns an exception into a failed outcome; otherwise the chain would break off and `done`
    // would never be called. If `done` itself throws, finish has already taken it out, so the
    // second finish calls nothing.
    template <class Step>
    void guarded(Step step) {
        try {
            step();
        } catch (const std::exception& failure) {
            finish(fail(std::string("the sign-in wait failed: ") + failure.what()));
        }
    }

    void finish(Result<AcceptedRedirect> outcome) {
        // Closed before the callback runs, so the listener is gone by the time the caller learns
        // the outcome.
        listener_.reset();
        // Taking the callback out of the field makes it run at most once and frees what it
        // captured afterwards.
        if (auto done = std::exchange(done_, nullptr)) {
            done(std::move(outcome));
        }
    }

    // Held by reference: the runner must outlive the wait.
    TaskRunner& tasks_;
    std::unique_ptr<LoopbackListener> listener_;
    std::string expected_state_;
    LoopbackTiming timing_;
    Clock::time_point deadline_;
    RedirectDone done_;
    std::shared_ptr<const RedirectStop> stop_;
};

}  // namespace

void RedirectStop::request(std::string why) {
    std::lock_guard lock(mutex_);
    if (!why_) {
        why_ = std::move(why);
    }
}

std::optional<std::string> RedirectStop::requested() const {
    std::lock_guard lock(mutex_);
    return why_;
}

// The first look runs on the caller's thread, so `done` may be called before this returns, for
// example when the stop was already requested or the listener fails.
void serve_loopback_redirect(TaskRunner& tasks, std::unique_ptr<LoopbackListener> listener,
                             std::string expected_state, LoopbackTiming timing, RedirectDone done,
                             std::shared_ptr<const RedirectStop> stop) {
    std::make_shared<RedirectWait>(tasks, std::move(listener), std::move(expected_state), timing,
                                   std::move(done), std::move(stop))
        ->look();
}

void answer_redirect(AcceptedRedirect& redirect, std::string_view page,
                     const LoopbackTiming& timing) {
    // The connection is dropped after the answer, so a second call for the same redirect does
    // nothing.
    if (redirect.connection) {
        answer(*redirect.connection, page_answer(page), timing);
        redirect.connection.reset();
    }
}

}  // namespace tw
