#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "Core/Options/OptionGreeks.h"
#include "Core/Options/OptionRight.h"

namespace vc::core::options {

// One option position an account holds, with the broker's greeks once they have arrived.
struct OptionPosition {
    std::string Account;
    std::int32_t ConId = 0;
    std::string Underlying;  // the grouping key
    std::string Description;
    OptionRight Right = OptionRight::Call;
    double Strike = 0;
    std::chrono::year_month_day Expiry{};
    std::int32_t Quantity = 0;  // negative when short
    double Multiplier = 0;
    std::optional<OptionGreeks> Greeks;

    OptionPosition WithGreeks(std::optional<OptionGreeks> greeks) const {
        OptionPosition copy = *this;
        copy.Greeks = greeks;
        return copy;
    }

    // Every field, the expiry as "MM/dd/yyyy" (diagnostics).
    std::string ToString() const;

    bool operator==(const OptionPosition&) const = default;
};

}  // namespace vc::core::options
