#pragma once
// This process's claim to be the running launcher, kept until the process ends. The self-update
// lets go of it while the new program starts, and takes it back when that start fails.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "common/result.hpp"
#include "platform/single_instance.hpp"

namespace tw {

class RunningInstance {
  public:
    // Without a folder there is no claim to make: the launcher runs on its own.
    RunningInstance(std::optional<std::filesystem::path> folder,
                    SecondLaunchHandler on_second_launch)
        : folder_(std::move(folder)), on_second_launch_(std::move(on_second_launch)) {}

    // Becomes the running instance; false when `args` went to the one that runs.
    Result<bool> claim(const LaunchArgs& args);
    void release();
    Status take_back();

  private:
    std::optional<std::filesystem::path> folder_;
    SecondLaunchHandler on_second_launch_;
    std::mutex mutex_;
    std::unique_ptr<InstanceGuard> guard_;
};

}  // namespace tw
