// A plain-socket server: the report endpoint must see the request body exactly as sent (an HTTP
// library would inflate the gzip body before the test could look at its bytes).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cctype>
#include <thread>

#include "testing/upload_server.hpp"

namespace tw::testing {
namespace {

std::string lower(std::string text) {
    // tolower() is undefined for negative values other than EOF, hence the cast to unsigned char
    // for bytes above 127.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trim(const std::string& text) {
    const auto b = text.find_first_not_of(" \t");
    const auto e = text.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
}

bool send_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // send() may take only part of the bytes, so the loop goes on from done. MSG_NOSIGNAL
        // turns a closed peer into an error return instead of a SIGPIPE that would end the test
        // program.
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// The accept thread works on this object while the test's thread reads it. The mutex guards
// statuses and received; listener and port are set before the thread starts.
struct UploadServer::Impl {
    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::thread thread;
    mutable std::mutex mutex;
    std::deque<int> statuses;
    std::vector<ReceivedUpload> received;

    // Reads one request, records it and answers it. It returns early, recording nothing, when the
    // peer closes or fails before the request is complete. The caller closes fd in every case.
    void serve_connection(int fd) {
        std::string data;
        char buffer[65536];
        while (true) {
            // The headers may arrive over several reads, so the blank line is searched for again
            // after each one.
            const auto end = data.find("\r\n\r\n");
            if (end != std::string::npos) {
                ReceivedUpload upload;
                std::size_t length = 0;
                std::size_t line_start = data.find("\r\n") + 2;
                const std::string request_line = data.substr(0, line_start - 2);
                const auto sp1 = request_line.find(' ');
                // For "POST /a HTTP/1.1" the spaces are at 4 and 7, so 7 - 4 - 1 = 2 characters
                // from position 5 give "/a".
                upload.path =
                    request_line.substr(sp1 + 1, request_line.find(' ', sp1 + 1) - sp1 - 1);
                // The last header's line ends at end itself, which moves line_start to end + 2 and
                // stops the loop.
                while (line_start < end) {
                    const auto line_end = data.find("\r\n", line_start);
                    const std::string line = data.substr(line_start, line_end - line_start);
                    const auto colon = line.find(':');
                    if (colon != std::string::npos) {
                        upload.headers[lower(line.substr(0, colon))] = trim(line.substr(colon + 1));
                    }
                    line_start = line_end + 2;
                }
                if (upload.headers.count("content-length"))
                    length = std::stoul(upload.headers["content-length"]);
                // A client that sent this header may hold its body back until it gets the interim
                // answer, so this comes before the body is read.
                if (lower(upload.headers["expect"]) == "100-continue")
                    send_all(fd, "HTTP/1.1 100 Continue\r\n\r\n");
                // The read that completed the headers may have brought the start of the body too;
                // it is kept, without the four bytes of the blank line.
                std::string body = data.substr(end + 4);
                while (body.size() < length) {
                    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                    if (n <= 0)
                        return;
                    body.append(buffer, static_cast<std::size_t>(n));
                }
                upload.body = body.substr(0, length);
                int status = 201;
                {
                    std::lock_guard lock(mutex);
                    if (!statuses.empty()) {
                        status = statuses.front();
                        statuses.pop_front();
                    }
                    // The upload is stored before the answer goes out, so a client that has its
                    // answer can already find it in received().
                    received.push_back(std::move(upload));
                }
                send_all(fd, "HTTP/1.1 " + std::to_string(status) +
                                 " Scripted\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
                return;
            }
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            data.append(buffer, static_cast<std::size_t>(n));
        }
    }
};

UploadServer::UploadServer() : impl_(std::make_unique<Impl>()) {
    impl_->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname() below reads back which one it was.
    addr.sin_port = 0;
    ::bind(impl_->listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(impl_->listener, 16);
    socklen_t len = sizeof addr;
    ::getsockname(impl_->listener, reinterpret_cast<sockaddr*>(&addr), &len);
    impl_->port = ntohs(addr.sin_port);
    // The thread holds a plain pointer to Impl, which stays valid because the destructor joins the
    // thread before impl_ is released. Connections are served one after another.
    impl_->thread = std::thread([impl = impl_.get()] {
        while (!impl->stopping.load()) {
            const int fd = ::accept4(impl->listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (impl->stopping.load())
                    return;
                continue;
            }
            impl->serve_connection(fd);
            ::close(fd);
        }
    });
}

UploadServer::~UploadServer() {
    // The flag is set before the shutdown wakes accept4(), so the thread finds it set when the
    // call fails and leaves its loop rather than trying again.
    impl_->stopping.store(true);
    ::shutdown(impl_->listener, SHUT_RDWR);
    ::close(impl_->listener);
    if (impl_->thread.joinable())
        impl_->thread.join();
}

std::string UploadServer::endpoint() const {
    return "http://127.0.0.1:" + std::to_string(impl_->port) + "/api/crash-reports";
}

void UploadServer::answer_with(std::vector<int> statuses) {
    std::lock_guard lock(impl_->mutex);
    // Replaces what is left of an earlier script. Each complete request takes one status from the
    // front, and 201 is used once they run out.
    impl_->statuses.assign(statuses.begin(), statuses.end());
}

std::vector<ReceivedUpload> UploadServer::received() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->received;
}

std::string gunzip(const std::string& member) {
    z_stream stream{};
    // 15 is the largest window, and the added 16 makes zlib accept a gzip wrapper only.
    if (inflateInit2(&stream, 15 + 16) != Z_OK)
        return {};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(member.data()));
    stream.avail_in = static_cast<uInt>(member.size());
    std::string out;
    char buffer[16384];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        // avail_out is the room left over: with 16000 of 16384 bytes still free, 384 are appended.
        out.append(buffer, sizeof buffer - stream.avail_out);
    }
    inflateEnd(&stream);
    // Data cut short ends the loop with an error status instead of Z_STREAM_END, and the partial
    // output is dropped.
    return status == Z_STREAM_END ? out : std::string();
}

}  // namespace tw::testing
