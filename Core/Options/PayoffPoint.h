#pragma once

namespace vc::core::options {

// The profit of a whole strategy at one price of the underlying at expiry.
struct PayoffPoint {
    double Price = 0;
    double Profit = 0;  // negative is a loss

    bool operator==(const PayoffPoint&) const = default;
};

}  // namespace vc::core::options
