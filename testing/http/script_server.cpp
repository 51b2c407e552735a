/*
 * Runs a small HTTP server on the loopback address that answers from registered files and per-path
 * queues of scripted answers, so a test can make downloads stall, break off or arrive damaged. An
 * acceptor thread gives each connection a worker thread, which reads a request head, logs it, and
 * lets answer() choose and send the reply. The files, scripts, log, counters and open sockets are
 * shared by these threads and the test under mutex_. Three condition variables carry the news:
 * changed_cv_ for new requests and waits, idle_cv_ for finished answers, stopped_cv_ for releases
 * and shutdown. Files and scripts should be registered before the client asks, because an answer
 * reads them once as it begins.
 */
#include "testing/script_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace tw::testing {

namespace {

// How long a test waits on the server's state before it gives up: far beyond any slow machine.
constexpr std::chrono::seconds WAIT_LIMIT{120};

// Each step can be undone (an addition, xors with a right shift, products with odd constants), so
// two different inputs never give the same output word.
std::uint64_t mix(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// "bytes=S-" or "bytes=S-E" against a file of `size`: the first and one past the last offset.
std::optional<std::pair<std::uint64_t, std::uint64_t>> parse_range(std::string_view value,
                                                                   std::uint64_t size) {
    // With a size of 1000, "bytes=200-" gives 200 and 1000, and "bytes=200-299" gives 200 and 300.
    // The suffix form "bytes=-5" has its dash at 0 and is refused, which answer() turns into a
    // 416.
    if (!value.starts_with("bytes=")) {
        return std::nullopt;
    }
    value.remove_prefix(6);
    auto dash = value.find('-');
    if (dash == std::string_view::npos || dash == 0) {
        return std::nullopt;
    }
    std::uint64_t start = std::stoull(std::string(value.substr(0, dash)));
    std::uint64_t end = size;
    if (dash + 1 < value.size()) {
        // The end in the header is inclusive, hence the + 1, and it is cut to the file:
        // "bytes=0-99" of a 50-byte file ends at 50.
        end = std::min<std::uint64_t>(size, std::stoull(std::string(value.substr(dash + 1))) + 1);
    }
    // Catches a start at or past the end of the file. A returned range therefore holds at least
    // one byte, which answer() needs when it writes end - 1.
    if (start >= end) {
        return std::nullopt;
    }
    return std::make_pair(start, end);
}

}  // namespace

// Each byte depends only on the seed and its absolute offset, so a file can be produced in pieces
// of any size, from any start, without being stored. Offset 13, for example, is byte 5 of word 1.
void generated_bytes(std::uint64_t seed, std::uint64_t offset, std::span<char> out) {
    std::size_t i = 0;
    while (i < out.size()) {
        std::uint64_t word_index = (offset + i) / 8;
        std::uint64_t word = mix(seed * 0x100000001b3ULL + word_index);
        std::size_t in_word = (offset + i) % 8;
        // Whole words are copied once the position is aligned and 8 bytes still fit. On a
        // little-endian machine this gives the same bytes as the shift below, which takes the
        // lowest byte first. From offset 13, three single bytes lead up to 16, where copying
        // starts.
        if (in_word == 0 && out.size() - i >= 8) {
            std::memcpy(out.data() + i, &word, 8);
            i += 8;
            continue;
        }
        out[i] = static_cast<char>((word >> (8 * in_word)) & 0xff);
        ++i;
    }
}

// Hashes the same bytes that answer() sends for a file with this seed and size, 1 MiB at a time so
// that a large file needs little memory. The result is lower-case hex, the high half of each byte
// first.
std::string generated_sha256(std::uint64_t seed, std::uint64_t size) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    std::vector<char> buffer(1 << 20);
    for (std::uint64_t at = 0; at < size;) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - at));
        generated_bytes(seed, at, std::span<char>(buffer.data(), n));
        EVP_DigestUpdate(ctx, buffer.data(), n);
        at += n;
    }
    unsigned char digest[32];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx, digest, &length);
    EVP_MD_CTX_free(ctx);
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        out.push_back(HEX[digest[i] >> 4]);
        out.push_back(HEX[digest[i] & 15]);
    }
    return out;
}

// Names match without regard to case, and the first match wins when a header is repeated.
std::optional<std::string> LoggedRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (same_name(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

ScriptServer::ScriptServer() {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, so servers in parallel tests do not collide. The
    // chosen number is read back with getsockname below.
    address.sin_port = 0;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listen_fd_, 64) != 0) {
        throw std::runtime_error("the test server could not listen");
    }
    socklen_t length = sizeof address;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last, since the thread uses the listening socket at once. A client may connect even
    // before it runs, because the listening socket already queues connections.
    acceptor_ = std::thread([this] { accept_loop(); });
}

ScriptServer::~ScriptServer() {
    stop();
}

std::string ScriptServer::origin() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

// Stored content decides the size, whatever the caller set. Without content, the caller's size and
// seed describe generated bytes. Serving a path again replaces its file for later requests.
void ScriptServer::serve(const std::string& path, ServedFile file) {
    if (file.content) {
        file.size = file.content->size();
    }
    std::lock_guard lock(mutex_);
    files_[path] = std::move(file);
}

void ScriptServer::serve_bytes(const std::string& path, std::string bytes) {
    ServedFile file;
    file.content = std::make_shared<const std::string>(std::move(bytes));
    file.etag = "real";
    serve(path, std::move(file));
}

// Adds to the end of the path's queue. Each request for the path uses up one answer, and when the
// queue is empty the path is served plainly again.
void ScriptServer::script(const std::string& path, std::vector<Answer> answers) {
    std::lock_guard lock(mutex_);
    auto& queue = scripts_[path];
    queue.insert(queue.end(), answers.begin(), answers.end());
}

void ScriptServer::forget_script(const std::string& path) {
    std::lock_guard lock(mutex_);
    scripts_.erase(path);
}

// Zero means no cap. An answer reads the cap once at its start, so a change reaches only later
// answers.
void ScriptServer::set_speed_cap(std::uint64_t bytes_per_second) {
    std::lock_guard lock(mutex_);
    speed_cap_ = bytes_per_second;
}

// A release is a count that goes up, not a flag. A request compares it with the value it saw on
// arrival, so a release made just before it starts waiting still lets it through, while requests
// that arrive later are held again.
void ScriptServer::release_held() {
    {
        std::lock_guard lock(mutex_);
        ++releases_;
    }
    stopped_cv_.notify_all();
}

void ScriptServer::release_held(const std::string& path) {
    {
        std::lock_guard lock(mutex_);
        ++path_releases_[path];
    }
    stopped_cv_.notify_all();
}

// Counts answers held for a release and answers stalled on purpose alike. False means the time
// limit passed first.
bool ScriptServer::wait_until_waiting(std::size_t count) const {
    std::unique_lock lock(mutex_);
    return changed_cv_.wait_for(lock, WAIT_LIMIT, [&] { return waiting_ >= count; });
}

std::size_t ScriptServer::waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

bool ScriptServer::wait_until_settled() const {
    std::unique_lock lock(mutex_);
    return idle_cv_.wait_for(lock, WAIT_LIMIT, [this] { return in_progress_ == 0; });
}

// The caller must hold mutex_. The whole target is compared, query included, so a request for
// "/a?x=1" does not count for "/a", although answer() looks up files and scripts without the
// query.
std::size_t ScriptServer::asked_locked(const std::string& path) const {
    return static_cast<std::size_t>(std::ranges::count(log_, path, &LoggedRequest::target));
}

std::size_t ScriptServer::asked(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return asked_locked(path);
}

bool ScriptServer::wait_until_asked(const std::string& path, std::size_t count) const {
    std::unique_lock lock(mutex_);
    return changed_cv_.wait_for(lock, WAIT_LIMIT, [&] { return asked_locked(path) >= count; });
}

// The two counts are those answer() noted at its start, so a single release lets an answer through
// both hold_first and hold_after. Any change in either count ends the wait, and so does stop().
void ScriptServer::wait_for_release(const std::string& path, std::uint64_t all_before,
                                    std::uint64_t path_before) {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_cv_.notify_all();
    stopped_cv_.wait(lock, [&] {
        auto it = path_releases_.find(path);
        const std::uint64_t path_now = it == path_releases_.end() ? 0 : it->second;
        return stopping_ || releases_ != all_before || path_now != path_before;
    });
    --waiting_;
}

std::vector<LoggedRequest> ScriptServer::log() const {
    // Answers still going out are waited for a moment, so their counts are final.
    std::unique_lock lock(mutex_);
    // After two seconds the log is returned as it stands. An answer still held or stalled then
    // shows its request without the final status and byte count.
    idle_cv_.wait_for(lock, std::chrono::seconds(2), [this] { return in_progress_ == 0; });
    return log_;
}

std::vector<LoggedRequest> ScriptServer::log_of(const std::string& path) const {
    std::vector<LoggedRequest> out;
    // Takes no lock here, because log() locks mutex_ itself and locking it twice in one thread
    // would deadlock.
    for (auto& entry : log()) {
        if (entry.target == path) {
            out.push_back(entry);
        }
    }
    return out;
}

void ScriptServer::clear_log() {
    std::lock_guard lock(mutex_);
    log_.clear();
    // Answers still in progress remember an index into the old log. The new generation tells them
    // not to write there, where the entry may be gone or belong to another request.
    ++generation_;
}

void ScriptServer::stop() {
    {
        std::lock_guard lock(mutex_);
        // A second call returns at once, so the destructor may follow an explicit stop().
        if (stopping_) {
            return;
        }
        stopping_ = true;
        // Shutting the sockets down wakes workers blocked in recv or send. Each worker closes its
        // own descriptor when it leaves.
        for (int fd : open_fds_) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
    stopped_cv_.notify_all();
    ::shutdown(listen_fd_, SHUT_RDWR);
    ::close(listen_fd_);
    // The acceptor is joined first because it alone adds to workers_. After that the list no
    // longer changes and can be walked without the lock.
    if (acceptor_.joinable()) {
        acceptor_.join();
    }
    for (auto& worker : workers_) {
        worker.join();
    }
}

void ScriptServer::accept_loop() {
    for (;;) {
        int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // A failed accept ends the loop only when the server is stopping; otherwise it is
            // tried again.
            std::lock_guard lock(mutex_);
            if (stopping_) {
                return;
            }
            continue;
        }
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // A small send buffer keeps what the server counts as sent close to what the client
        // has received, so the logs tell how much a killed client had seen.
        int buffer = 256 * 1024;
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
        // Held from the check to the end of the registration. Either stop() finds this descriptor
        // in open_fds_, or this thread sees stopping_, so no connection slips between the two and
        // leaves a worker that is never woken.
        std::lock_guard lock(mutex_);
        if (stopping_) {
            ::close(fd);
            return;
        }
        open_fds_.push_back(fd);
        workers_.emplace_back([this, fd] { serve_connection(fd); });
    }
}

void ScriptServer::serve_connection(int fd) {
    std::string pending;
    char buffer[16384];
    for (;;) {
        std::size_t end;
        // A head may arrive in several reads, and one read may hold more than one head. What
        // follows the blank line stays in pending and is taken as the start of the next request.
        while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                goto done;
            }
            pending.append(buffer, static_cast<std::size_t>(n));
        }
        {
            std::string head = pending.substr(0, end);
            pending.erase(0, end + 4);
            LoggedRequest request;
            request.at = std::chrono::steady_clock::now();
            std::size_t line_end = head.find("\r\n");
            request.request_line = head.substr(0, line_end);
            std::size_t sp1 = request.request_line.find(' ');
            std::size_t sp2 = request.request_line.find(' ', sp1 + 1);
            // In "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters
            // from 4 on, "/a".
            request.target = request.request_line.substr(sp1 + 1, sp2 - sp1 - 1);
            std::size_t at = line_end == std::string::npos ? head.size() : line_end + 2;
            while (at < head.size()) {
                std::size_t next = head.find("\r\n", at);
                if (next == std::string::npos) {
                    next = head.size();
                }
                std::string line = head.substr(at, next - at);
                std::size_t colon = line.find(':');
                if (colon != std::string::npos) {
                    std::size_t value = line.find_first_not_of(' ', colon + 1);
                    request.headers.emplace_back(line.substr(0, colon), value == std::string::npos
                                                                            ? ""
                                                                            : line.substr(value));
                }
                // After the last line, next is the size of the head, so this steps past it and
                // ends the loop.
                at = next + 2;
            }
            std::size_t index;
            std::uint64_t generation;
            {
                // Logged on arrival, so a client that has its answer always finds its request.
                std::lock_guard lock(mutex_);
                // The index and the generation together find this entry again after the answer has
                // been sent.
                index = log_.size();
                generation = generation_;
                log_.push_back(request);
                ++in_progress_;
            }
            changed_cv_.notify_all();
            bool keep = answer(fd, request);
            request.finished = std::chrono::steady_clock::now();
            {
                std::lock_guard lock(mutex_);
                // Replaces the early entry with the one answer() filled in. The count drops under
                // the same lock, so whoever sees in_progress_ reach zero also sees the final
                // entries.
                if (generation == generation_) {
                    log_[index] = request;
                }
                --in_progress_;
            }
            idle_cv_.notify_all();
            if (!keep) {
                break;
            }
        }
    }
done:
    std::lock_guard lock(mutex_);
    // Removed and closed under one lock. Otherwise stop() could shut down a descriptor number that
    // the system had already given to something else.
    std::erase(open_fds_, fd);
    ::close(fd);
}

// The caller must hold mutex_. The answer is copied out and removed, so two connections never get
// the same queued entry.
std::optional<Answer> ScriptServer::next_answer(const std::string& path) {
    auto it = scripts_.find(path);
    if (it == scripts_.end() || it->second.empty()) {
        return std::nullopt;
    }
    Answer answer = it->second.front();
    it->second.erase(it->second.begin());
    return answer;
}

bool ScriptServer::send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // One send may take only part of the bytes, hence the loop. MSG_NOSIGNAL makes a vanished
        // client an error return here instead of a SIGPIPE that would end the test process.
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Counts the stall in waiting_, so wait_until_waiting() notices it, and lets go of the lock while
// it waits.
bool ScriptServer::stalled_until_gone(int fd) {
    {
        std::lock_guard lock(mutex_);
        ++waiting_;
    }
    changed_cv_.notify_all();
    const bool outcome = wait_while_open(fd);
    std::lock_guard lock(mutex_);
    --waiting_;
    return outcome;
}

// Looks every 20 ms for a stop or for a client that has gone, and returns false in both cases. A
// release wakes the wait too but does not end it.
bool ScriptServer::wait_while_open(int fd) {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (stopped_cv_.wait_for(lock, std::chrono::milliseconds(20),
                                     [this] { return stopping_; })) {
                return false;
            }
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0) {
            char c;
            // Peeking leaves any data in place. A result of 0 means the client closed its side,
            // while a readable byte means it is still there.
            if (::recv(fd, &c, 1, MSG_PEEK) <= 0) {
                return false;
            }
        }
    }
}

bool ScriptServer::answer(int fd, LoggedRequest& request) {
    std::string path = request.target.substr(0, request.target.find('?'));
    std::optional<Answer> scripted;
    std::optional<ServedFile> file;
    std::uint64_t cap = 0;
    std::uint64_t releases_before = 0;
    std::uint64_t path_releases_before = 0;
    {
        // Everything the answer depends on is taken under one lock, so a later serve(), script()
        // or speed change does not alter it. The release counts are noted before any waiting, so
        // no release from here on is missed.
        std::lock_guard lock(mutex_);
        releases_before = releases_;
        if (auto it = path_releases_.find(path); it != path_releases_.end()) {
            path_releases_before = it->second;
        }
        scripted = next_answer(path);
        if (auto it = files_.find(path); it != files_.end()) {
            file = it->second;
        }
        cap = speed_cap_;
    }
    // Without a script the plan is a default Answer.
    Answer plan = scripted.value_or(Answer{});
    if (plan.hold_first) {
        wait_for_release(path, releases_before, path_releases_before);
    }
    if (plan.delay.count() > 0) {
        std::unique_lock lock(mutex_);
        stopped_cv_.wait_for(lock, plan.delay, [this] { return stopping_; });
    }
    std::string head;
    auto extra_headers = [&] {
        for (const auto& [name, value] : plan.headers) {
            head += name + ": " + value + "\r\n";
        }
    };
    if (plan.redirect) {
        // Overrides any scripted status and sends the answer through the short branch below, even
        // if a file is registered for the path.
        plan.status = 302;
        plan.headers.emplace_back("Location", *plan.redirect);
    }
    if (plan.status || !file) {
        int status = plan.status.value_or(404);
        request.status = status;
        head = "HTTP/1.1 " + std::to_string(status) +
               " Scripted\r\nContent-Length: " + std::to_string(plan.body.size()) + "\r\n";
        extra_headers();
        head += "\r\n";
        request.body_sent = plan.body.size();
        return send_all(fd, head + plan.body);
    }

    std::uint64_t start = 0;
    std::uint64_t end = file->size;
    bool ranged = false;
    auto range = request.header("range");
    auto if_range = request.header("if-range");
    // If-Range must equal the quoted etag, such as "real" with its quotes for serve_bytes(). When
    // it differs, the range is ignored and the whole file goes out with 200, as for a file that
    // has changed.
    bool range_allowed = !plan.ignore_range && (!if_range || *if_range == "\"" + file->etag + "\"");
    if (range && range_allowed) {
        if (auto parsed = parse_range(*range, file->size)) {
            std::tie(start, end) = *parsed;
            ranged = true;
        } else {
            request.status = 416;
            return send_all(fd, "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\n\r\n");
        }
    }
    // This is the length the header promises, which a script can make wrong. For "bytes=200-" of
    // 1000 bytes it is 800; a short_length of 500 and 10 extra bytes make it 510, while
    // Content-Range still says 200-999/1000.
    std::uint64_t length = end - start;
    if (plan.short_length) {
        length = std::min(length, *plan.short_length);
    }
    length += plan.extra_bytes;
    request.status = ranged ? 206 : 200;
    head = ranged ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
    // With no length given, only the close of the connection tells the client that the body has
    // ended, so the last line of this method returns false for it.
    if (plan.no_length) {
        head += "Connection: close\r\n";
    } else {
        head += "Content-Length: " + std::to_string(length) + "\r\n";
    }
    std::string content_range = "bytes " + std::to_string(start) + "-" + std::to_string(end - 1) +
                                "/" + std::to_string(file->size);
    // A scripted empty string leaves the header out of a 206 altogether.
    if (plan.content_range) {
        content_range = *plan.content_range;
    }
    if (ranged && !content_range.empty()) {
        head += "Content-Range: " + content_range + "\r\n";
    }
    extra_headers();
    head += "\r\n";
    if (!send_all(fd, head)) {
        return false;
    }

    std::uint64_t send_limit = length;
    // Cuts what is sent but not the length already promised, so the client sees the connection
    // close too early.
    if (plan.cut_after) {
        send_limit = std::min(send_limit, *plan.cut_after);
    }
    std::uint64_t piece = 256 * 1024;
    if (plan.drip_bytes > 0) {
        piece = plan.drip_bytes;
    } else if (cap > 0) {
        // About a fiftieth of a second's worth per piece: a cap of 1,000,000 bytes per second
        // gives pieces of 20,000. The limits avoid tiny sends and large buffers.
        piece = std::clamp<std::uint64_t>(cap / 50, 1024, 256 * 1024);
    }
    std::vector<char> buffer(piece);
    const auto began = std::chrono::steady_clock::now();
    std::uint64_t sent = 0;
    while (sent < send_limit) {
        if (plan.stall_after && sent >= *plan.stall_after) {
            request.body_sent = sent;
            stalled_until_gone(fd);
            return false;
        }
        if (plan.hold_after && sent == *plan.hold_after) {
            wait_for_release(path, releases_before, path_releases_before);
        }
        std::uint64_t n = std::min<std::uint64_t>(piece, send_limit - sent);
        // Shortens a piece so that it ends exactly on a stall or hold point, which the equality
        // test for hold_after relies on. With pieces of 262144 and a hold at 300000, the second
        // piece is 37856 bytes.
        for (const auto& limit : {plan.stall_after, plan.hold_after}) {
            if (limit && sent < *limit) {
                n = std::min(n, *limit - sent);
            }
        }
        if (file->content) {
            const std::uint64_t at = start + sent;
            const std::uint64_t have = at < file->content->size()
                                           ? std::min<std::uint64_t>(n, file->content->size() - at)
                                           : 0;
            // Positions past the end of the content, reached through extra_bytes, go out as zeros.
            // The copy's source pointer is kept within the content for the same reason.
            std::fill(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n), '\0');
            std::copy_n(file->content->data() + std::min<std::uint64_t>(at, file->content->size()),
                        have, buffer.data());
        } else {
            generated_bytes(file->seed, start + sent, std::span<char>(buffer.data(), n));
        }
        // The position counts from the start of the file, not of the answer. With a range from 200
        // and flip_at 250, byte 50 of the first piece has all its bits inverted; a range that
        // begins after 250 is left unchanged.
        if (plan.flip_at && *plan.flip_at >= start + sent && *plan.flip_at < start + sent + n) {
            buffer[*plan.flip_at - start - sent] =
                static_cast<char>(~buffer[*plan.flip_at - start - sent]);
        }
        if (!send_all(fd, std::string_view(buffer.data(), n))) {
            // Counts complete pieces only; part of the failed one may have gone out as well.
            request.body_sent = sent;
            return false;
        }
        sent += n;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                request.body_sent = sent;
                return false;
            }
        }
        if (plan.drip_bytes > 0) {
            std::unique_lock lock(mutex_);
            stopped_cv_.wait_for(lock, plan.drip_delay, [this] { return stopping_; });
        } else if (cap > 0) {
            // Due times are reckoned from the start of the body, so time spent in send is not
            // added on top. At 1,000,000 bytes per second, 20,000 bytes sent are due after 20 ms.
            // stop() ends the wait early.
            auto due = began + std::chrono::microseconds(sent * 1'000'000 / cap);
            std::unique_lock lock(mutex_);
            stopped_cv_.wait_until(lock, due, [this] { return stopping_; });
        }
    }
    request.body_sent = sent;
    // The connection is kept only if the client received as many bytes as it was promised. After a
    // cut it would otherwise read the next answer as the rest of this body.
    return !plan.no_length && sent == length;
}

}  // namespace tw::testing
