#pragma once
// A launch's services made of this system's own parts, for a launcher that is a process of its
// own: the test child and the benchmark. Reports are off and the credential store is in memory.
#include <cstdlib>

#include "folders/folder_roots.hpp"
#include "games/launch/launch_services.hpp"
#include "platform/linux/curl_http_client.hpp"
#include "platform/linux/linux_link_test.hpp"
#include "platform/linux/posix_process_starter.hpp"
#include "platform/linux/proc_own_process.hpp"
#include "platform/thread_pool_runner.hpp"
#include "testing/memory_credential_store.hpp"

namespace tw::testing {

class SystemLaunch {
  public:
    SystemLaunch(Games& games, ProcessTable& processes, EventSink& events, const FolderRoots& roots,
                 LaunchSettings settings)
        : services_{games,
                    tasks_,
                    http_,
                    credentials_,
                    processes,
                    system_wait_clock(),
                    starter_,
                    own_,
                    roots,
                    links_,
                    RunnerSettings{environment, roots.local_data},
                    ExitServices{games, events, [] { return false; },
                                 [] { return reports::EvidenceFolders{}; }, "", nullptr},
                    std::move(settings)} {}

    const LaunchServices& services() const { return services_; }

  private:
    static std::optional<std::string> environment(const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }

    ThreadPoolRunner tasks_;
    CurlHttpClient http_;
    MemoryCredentialStore credentials_;
    PosixProcessStarter starter_;
    LinuxOwnProcess own_;
    LinuxLinkTest links_;
    LaunchServices services_;
};

}  // namespace tw::testing
