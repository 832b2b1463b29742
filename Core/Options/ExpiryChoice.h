#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace vc::core::options {

// One upcoming expiry of the chain window's selector.
struct ExpiryChoice {
    std::string Code;  // exactly as the family lists it
    std::chrono::year_month_day Date{};
    std::int32_t DaysToExpiry = 0;  // from the reference day; 0 on the expiry day

    // "dd/MM/yy · N d", e.g. "18/12/26 · 3 d".
    std::string Label() const;

    bool operator==(const ExpiryChoice&) const = default;
};

}  // namespace vc::core::options
