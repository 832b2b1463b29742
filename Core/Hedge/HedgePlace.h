#pragma once
// Where the real hedge's contracts are held: the account and the contract (as the broker names it,
// "MESZ6") of the hedge's own fills.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Common/Text.h"

namespace vc::core::hedge {

struct HedgePlace {
    std::string Account;
    std::string Contract;

    // The same account (letter case aside, as the broker compares accounts) and the same contract.
    bool Is(std::string_view account, std::string_view contract) const noexcept {
        return common::Text::EqualsIgnoreCase(Account, account) && Contract == contract;
    }
    // "DU777 · MESZ6"
    std::string Text() const { return Account + " · " + Contract; }

    // The expiry day of the contract: the third Friday of the quarterly month its label names, "MESZ6"
    // or "MESH27". A one-digit year is the latest year ending in that digit at most two years after
    // `today` (MES is listed about five quarters ahead). None for any other label: the simulator's
    // plain "MES" never expires.
    std::optional<std::chrono::year_month_day> ExpiryDay(std::chrono::year_month_day today) const;

    bool operator==(const HedgePlace&) const = default;
};

}  // namespace vc::core::hedge
