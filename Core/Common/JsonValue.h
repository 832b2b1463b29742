#pragma once
// The JSON value tree of the program: members keep their document order. Only the forward
// declaration lives here; code that looks inside a value includes <nlohmann/json.hpp> itself.

#include <nlohmann/json_fwd.hpp>

namespace vc::core::common {

using JsonValue = nlohmann::ordered_json;

}  // namespace vc::core::common
