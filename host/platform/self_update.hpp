#pragma once
// What the self-update needs of the system: ask the games server whether a newer launcher exists,
// fetch its package and check the package's signature, and put the package in place of the
// running program and start it. The Linux form is linux/linux_self_update.hpp; tests use
// testing/fake_self_update.hpp.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "common/semver.hpp"
#include "platform/http_client.hpp"

namespace tw {

// An update the server offers. The launcher reads its version and sets its download time-out;
// the rest passes through to the download and the install untouched.
struct UpdateRecord {
    std::string version;
    std::string url;
    std::string signature;  // base64 of the whole minisign signature file
    HttpHeaders headers;    // sent with the download
    std::optional<std::string> proxy;
    std::chrono::seconds download_timeout{0};
    std::vector<std::string> installer_args;
};

struct UpdateCheckSettings {
    std::string endpoint;    // with {{target}} and {{current_version}}
    std::string public_key;  // base64 of a minisign public-key block
    std::string current_version;
    std::chrono::seconds timeout{0};
    std::vector<std::string> installer_args;
};

// A check that can run: its address filled in, the running version read.
struct PreparedCheck {
    std::string url;
    SemanticVersion current;
    std::chrono::seconds timeout{0};
    std::vector<std::string> installer_args;
};

// A package's bytes, shared rather than copied: one may be up to 256 MiB.
using PackageBytes = std::shared_ptr<const std::string>;

class SelfUpdatePlatform {
  public:
    virtual ~SelfUpdatePlatform() = default;

    // Fails with the platform's text when the settings cannot make a check.
    virtual Result<PreparedCheck> prepare_check(const UpdateCheckSettings& settings) = 0;
    // The update offered above the running version, none, or the failure's text.
    virtual Result<std::optional<UpdateRecord>> check(const PreparedCheck& check) = 0;
    // The package, once its signature by `public_key` (a minisign key as the settings hold it)
    // is checked against the record; otherwise the failure's text.
    virtual Result<PackageBytes> download(const UpdateRecord& record,
                                          const std::string& public_key) = 0;
    // Puts the package in place of the program, starts the new one and has the launcher end
    // with 0. When it succeeds the launcher is already on its way out; a failure leaves the old
    // program as it was and the launcher running.
    virtual Status install(const UpdateRecord& record, const PackageBytes& package) = 0;
};

}  // namespace tw
