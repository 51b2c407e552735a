#pragma once
// The self-update on Linux: the check and the download over HTTP, the package's minisign
// signature checked with OpenSSL, and the install that renames the new program over the old one
// and starts it with the launcher's own arguments and then the record's installer arguments.
#include <filesystem>
#include <functional>
#include <string>

#include "platform/http_client.hpp"
#include "platform/own_process.hpp"
#include "platform/self_update.hpp"

namespace tw {

struct LinuxSelfUpdateOptions {
    std::string user_agent;
    bool allow_plain_http = false;
    // The program file as it was at start: once it is replaced, the system names the running
    // program as deleted.
    std::filesystem::path program;
    // The running instance's claim, let go while the new program starts (it would otherwise hand
    // its arguments to this one and end) and taken back when it did not start.
    std::function<void()> release_instance = [] {};
    std::function<Status()> take_back_instance = [] { return Status{}; };
    // Ends the launcher with 0 the way the shell's own exit does.
    std::function<void()> exit_launcher = [] {};
};

class LinuxSelfUpdate final : public SelfUpdatePlatform {
  public:
    LinuxSelfUpdate(HttpClient& http, OwnProcess& process, LinuxSelfUpdateOptions options)
        : http_(http), process_(process), options_(std::move(options)) {}

    Result<PreparedCheck> prepare_check(const UpdateCheckSettings& settings) override;
    Result<std::optional<UpdateRecord>> check(const PreparedCheck& check) override;
    Result<PackageBytes> download(const UpdateRecord& record,
                                  const std::string& public_key) override;
    Status install(const UpdateRecord& record, const PackageBytes& package) override;

  private:
    HttpClient& http_;
    OwnProcess& process_;
    LinuxSelfUpdateOptions options_;
};

}  // namespace tw
