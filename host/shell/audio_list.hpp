#pragma once
// The answer of `audio_devices`: unnamed devices left out, microphones first, each kind's default
// first, then by name without regard to letter case.
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"
#include "platform/audio_devices.hpp"

namespace tw {

// True when a goes before b.
bool compare_audio_devices(const AudioDevice& a, const AudioDevice& b);

// A listing that failed gives the empty list; never an error.
std::vector<AudioDevice> finish_audio_list(Result<std::vector<AudioDevice>> listed);

// Objects {kind, name, isDefault}, keys in that order.
Json audio_devices_json(const std::vector<AudioDevice>& devices);

}  // namespace tw
