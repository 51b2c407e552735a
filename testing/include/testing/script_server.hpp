#pragma once
// A loopback HTTP/1.1 server for download tests. It serves files whose bytes are computed from
// their offset (so a multi-GiB file needs no storage), answers ranges and If-Range, can be told
// per path and per attempt to misbehave, and logs every request line and header.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tw::testing {

// The bytes of a generated file of the given seed, from `offset` on.
void generated_bytes(std::uint64_t seed, std::uint64_t offset, std::span<char> out);
std::string generated_sha256(std::uint64_t seed, std::uint64_t size);

struct ServedFile {
    std::uint64_t size = 0;
    std::uint64_t seed = 0;
    std::string etag;  // an If-Range of "\"<etag>\"" keeps the range; any other gives 200
    // Real bytes (a program, a build list) in place of generated ones; `size` is theirs.
    std::shared_ptr<const std::string> content{};
};

// One scripted answer to one request of a path. Without a status the file itself is served,
// bent by the other fields.
struct Answer {
    std::optional<int> status{};  // answer with this status and `body` instead
    std::string body{};
    std::vector<std::pair<std::string, std::string>> headers{};  // written byte for byte
    bool ignore_range = false;                    // 200 with the whole file even to a range request
    std::optional<std::string> content_range{};   // replaces the true one; "" sends none
    std::optional<std::uint64_t> cut_after{};     // close the connection after this many body bytes
    std::optional<std::uint64_t> short_length{};  // declare and send only this many body bytes
    std::uint64_t extra_bytes = 0;  // declare and send this many bytes beyond the asked part
    std::optional<std::uint64_t> flip_at{};      // this file offset goes out with its bits inverted
    std::optional<std::uint64_t> stall_after{};  // then send nothing until the client leaves
    std::optional<std::uint64_t> hold_after{};   // then wait for a `release_held` and go on
    bool hold_first = false;                     // wait for a `release_held` before answering
    std::uint64_t drip_bytes = 0;                // a slow drip: pieces of this size...
    std::chrono::milliseconds drip_delay{0};     // ...this far apart
    std::optional<std::string> redirect{};       // 302 to this address
    bool no_length = false;              // no Content-Length: the body ends when the server closes
    std::chrono::milliseconds delay{0};  // wait this long before answering
};

struct LoggedRequest {
    std::string request_line;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    int status = 0;
    std::uint64_t body_sent = 0;
    std::chrono::steady_clock::time_point at;        // head received
    std::chrono::steady_clock::time_point finished;  // answer sent, or the client gone

    std::optional<std::string> header(std::string_view name) const;
};

class ScriptServer {
  public:
    ScriptServer();
    ~ScriptServer();
    ScriptServer(const ScriptServer&) = delete;
    ScriptServer& operator=(const ScriptServer&) = delete;

    std::uint16_t port() const { return port_; }
    std::string origin() const;

    void serve(const std::string& path, ServedFile file);
    void serve_bytes(const std::string& path, std::string bytes);
    // Answers for the next requests of the path, one each, in order; after them the file is
    // served plainly again.
    void script(const std::string& path, std::vector<Answer> answers);
    // Drops the path's answers not given yet: it is served plainly again.
    void forget_script(const std::string& path);
    // Every connection sends at most this many body bytes per second (0: no cap).
    void set_speed_cap(std::uint64_t bytes_per_second);
    // Answers that have begun by now go on past their hold; later ones hold again, so a test
    // releases an answer only once it waits (`wait_until_waiting`). With a path, only that
    // path's answers go on.
    void release_held();
    void release_held(const std::string& path);
    // Waits until at least `count` answers wait at a hold or a stall (false when a deadline far
    // beyond any slow machine passed first), so a test acts on the transfers' state, not on a
    // guess of how long they take.
    bool wait_until_waiting(std::size_t count) const;
    std::size_t waiting() const;
    // Waits until no answer is under way (false past the same deadline).
    bool wait_until_settled() const;
    // Requests of the path received so far, answered or not; waits for none of them.
    std::size_t asked(const std::string& path) const;
    // Waits until the path has been asked `count` times (false past the same deadline).
    bool wait_until_asked(const std::string& path, std::size_t count) const;

    std::vector<LoggedRequest> log() const;
    std::vector<LoggedRequest> log_of(const std::string& path) const;
    void clear_log();
    void stop();

  private:
    struct Connection;
    void accept_loop();
    void serve_connection(int fd);
    bool answer(int fd, LoggedRequest& request);
    std::optional<Answer> next_answer(const std::string& path);
    bool send_all(int fd, std::string_view bytes);
    bool stalled_until_gone(int fd);
    bool wait_while_open(int fd);
    // Waits, counted among the waiting answers, for a release of every path or of this one.
    void wait_for_release(const std::string& path, std::uint64_t all_before,
                          std::uint64_t path_before);
    std::size_t asked_locked(const std::string& path) const;

    int listen_fd_ = -1;
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable stopped_cv_;
    mutable std::condition_variable idle_cv_;
    std::size_t in_progress_ = 0;
    std::uint64_t generation_ = 0;
    bool stopping_ = false;
    std::uint64_t releases_ = 0;
    std::map<std::string, std::uint64_t> path_releases_;
    std::size_t waiting_ = 0;                     // answers at a hold or a stall
    mutable std::condition_variable changed_cv_;  // a request arrived or an answer began to wait
    std::map<std::string, ServedFile> files_;
    std::map<std::string, std::vector<Answer>> scripts_;
    std::vector<LoggedRequest> log_;
    std::uint64_t speed_cap_ = 0;
    std::vector<int> open_fds_;
    std::thread acceptor_;
    std::vector<std::thread> workers_;
};

}  // namespace tw::testing
