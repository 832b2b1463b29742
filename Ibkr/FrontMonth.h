#pragma once
// Which futures contract of an instrument to follow: the first that expires more than some days
// after today, else the latest.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vc::ibkr {

class FrontMonth {
public:
    // Every caller keeps this many days between today and the chosen expiry.
    static constexpr int MarginDays = 8;

    // One contract of a contract-details answer.
    struct Candidate {
        std::int32_t ConId = 0;
        std::string LocalSymbol;
        std::string Expiry;  // last trade date or contract month as the broker sends it; may be empty

        bool operator==(const Candidate&) const = default;
    };

    // "yyyyMMdd" is that day; "yyyyMM" the last day of that month; anything else no expiry.
    static std::optional<std::chrono::sys_days> ParseExpiry(std::string_view text) noexcept;

    // The candidates with an expiry, by expiry (equal ones in arrival order).
    static std::vector<Candidate> Ordered(const std::vector<Candidate>& candidates);

    // The first ordered candidate expiring strictly after today + days; else the latest one;
    // nothing when none has an expiry.
    static std::optional<Candidate> Pick(const std::vector<Candidate>& candidates, std::chrono::sys_days today,
                                         int days);
};

}  // namespace vc::ibkr
