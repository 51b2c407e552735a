#pragma once
// A loopback stand-in for the games server's report endpoint: it records every request (headers
// and raw body) and answers with the statuses the test scripts, one per request.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tw::testing {

struct ReceivedUpload {
    std::string path;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

class UploadServer {
  public:
    UploadServer();
    ~UploadServer();
    UploadServer(const UploadServer&) = delete;
    UploadServer& operator=(const UploadServer&) = delete;

    // "http://127.0.0.1:<port>/api/crash-reports"
    std::string endpoint() const;
    // Statuses for the next requests, in order; 201 once they run out.
    void answer_with(std::vector<int> statuses);
    std::vector<ReceivedUpload> received() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The inflated content of a gzip member; empty when it is not one.
std::string gunzip(const std::string& member);

}  // namespace tw::testing
