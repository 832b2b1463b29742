/*
 * Carries the three detection thresholds with their defaults. Equality is delegated to the table
 * behind Fields(), so a new member must be entered there as well to be compared.
 */
#pragma once
// Settings of the stacked imbalances ("stacked").

#include <cstdint>
#include <string_view>

#include "Core/Common/FieldTable.h"

namespace vc::core::indicators {

struct StackedImbalanceSettings {
    static constexpr std::string_view TypeName = "StackedImbalanceSettings";

    double Ratio = 3.0;
    double MinVolume = 5.0;
    std::int32_t StackedLevels = 3;

    bool operator==(const StackedImbalanceSettings& other) const { return Fields().Equal(*this, other); }

    static const common::FieldTable<StackedImbalanceSettings>& Fields();
};

}  // namespace vc::core::indicators
