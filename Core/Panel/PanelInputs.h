#pragma once

#include <cstdint>

namespace vc::core::panel {

// The values of a trading panel's boxes, in whole contracts and ticks.
struct PanelInputs {
    std::int32_t Contracts = 1;     // 0 stands for an empty box: one contract
    std::int32_t OffsetTicks = 0;   // "Stop a BE +"
    std::int32_t TriggerTicks = 0;  // "BE a (ticks)"
    bool Bracket = true;            // "Con SL y TP"
    std::int32_t StopTicks = 20;
    std::int32_t TargetTicks = 40;

    std::int32_t Quantity() const noexcept { return Contracts > 0 ? Contracts : 1; }
    bool operator==(const PanelInputs&) const = default;
};

}  // namespace vc::core::panel
