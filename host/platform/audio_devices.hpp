#pragma once
// The computer's active microphones and speakers as the sound system lists them.
#include <string>
#include <vector>

#include "common/result.hpp"

namespace tw {

struct AudioDevice {
    std::string kind;  // "audioinput" (capture) or "audiooutput" (playback)
    std::string name;  // the name the sound system shows people
    bool is_default = false;

    bool operator==(const AudioDevice&) const = default;
};

class AudioDeviceSource {
  public:
    virtual ~AudioDeviceSource() = default;
    // Capture devices first, then playback devices, each in the system's order. Fails when the
    // devices cannot be listed at all.
    virtual Result<std::vector<AudioDevice>> list() = 0;
};

}  // namespace tw
