#pragma once

#include <optional>
#include <string>

#include "Core/Indicators/Framework/IndicatorSettings.h"

namespace vc::core::indicators {

// One indicator instance of a chart pane: its catalogue key, settings, whether it is drawn, and
// its id when it is not the first instance of its key.
struct ActiveIndicator {
    std::string Key;
    IndicatorSettings Settings;
    bool Visible = true;
    std::optional<std::string> InstanceId;

    // InstanceId when present, else Key.
    const std::string& Id() const noexcept { return InstanceId ? *InstanceId : Key; }

    bool operator==(const ActiveIndicator&) const = default;
};

}  // namespace vc::core::indicators
