#pragma once

#include <optional>
#include <string>

#include "Core/Indicators/Framework/IndicatorSettings.h"

namespace vc::core::indicators {

// One indicator instance handed to the chart engine: its catalogue key, its settings and, for a
// further instance of the same key, its id.
struct IndicatorSelection {
    std::string Key;
    IndicatorSettings Settings;
    std::optional<std::string> Id;

    // The id when present, else the key: names the instance and keys the engine's caches.
    const std::string& InstanceId() const noexcept { return Id ? *Id : Key; }

    bool operator==(const IndicatorSelection&) const = default;
};

}  // namespace vc::core::indicators
