#pragma once

#include <optional>
#include <string>

#include "Core/Copy/CopyGroup.h"
#include "Core/Panel/DestinationKind.h"

namespace vc::core::panel {

// One entry of a trading panel's destination selector. A group entry has Kind Ibkr and a Group.
struct DestinationChoice {
    DestinationKind Kind = DestinationKind::Simulated;
    std::optional<copy::CopyGroup> Group;
    std::string Label;

    bool operator==(const DestinationChoice&) const = default;
};

}  // namespace vc::core::panel
