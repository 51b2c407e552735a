#pragma once
// One running launcher per user: a later launch hands its whole argument list to the running one
// and ends.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "platform/desktop_dirs.hpp"

namespace tw {

using LaunchArgs = std::vector<std::string>;
using SecondLaunchHandler = std::function<void(LaunchArgs args)>;

// Keeps this process the running instance while it lives.
class InstanceGuard {
  public:
    virtual ~InstanceGuard() = default;
};

struct InstanceClaim {
    // Set when this process is the running instance; empty when the arguments were handed over.
    std::unique_ptr<InstanceGuard> guard;
    bool handed_over() const { return guard == nullptr; }
};

// Becomes the running instance, or hands `args` to the one that runs. As the running instance,
// each later launch's arguments reach `on_second_launch` on the thread that runs the default GLib
// main context (the main thread). Two first launches racing end with one running instance. Fails
// when the folder is not private to this user or the running instance refused the hand-over.
Result<InstanceClaim> claim_single_instance(const std::filesystem::path& folder,
                                            const LaunchArgs& args,
                                            SecondLaunchHandler on_second_launch);

// Takes the place of the running instance again after this process let it go, only when no other
// launcher took it meanwhile; nothing is handed over. Fails when the place is taken.
Result<std::unique_ptr<InstanceGuard>> retake_single_instance(const std::filesystem::path& folder,
                                                              SecondLaunchHandler on_second_launch);

// A 0700 folder of the identifier under $XDG_RUNTIME_DIR, or "instance" in the local data folder
// when that variable is unset; none when neither is known.
std::optional<std::filesystem::path> single_instance_folder(const DesktopDirs& dirs,
                                                            const std::string& identifier);

}  // namespace tw
