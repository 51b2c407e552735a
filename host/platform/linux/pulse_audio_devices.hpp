#pragma once
#include <chrono>

#include "platform/audio_devices.hpp"

namespace tw {

// PulseAudio (also served by PipeWire's pulse server): sources without the monitors of sinks, then
// sinks, each with its description as the name. Runs its own short-lived main loop; a server that
// is missing or does not answer within the time-out fails the listing.
class PulseAudioDevices final : public AudioDeviceSource {
  public:
    explicit PulseAudioDevices(std::chrono::milliseconds timeout = std::chrono::milliseconds(1500))
        : timeout_(timeout) {}
    Result<std::vector<AudioDevice>> list() override;

  private:
    std::chrono::milliseconds timeout_;
};

}  // namespace tw
