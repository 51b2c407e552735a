#pragma once
// Answers and records keep their key order on the wire, so the host writes ordered JSON.
#include <nlohmann/json.hpp>

namespace tw {
using Json = nlohmann::ordered_json;
}
