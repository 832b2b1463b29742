#pragma once
// Reader of the delayed-quote option-chain document, the contract-symbol parser, New York time and
// the staleness rule of a downloaded chain.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Common/JsonValue.h"
#include "Core/Gamma/OptionChain.h"

namespace vc::core::common {
class TimeZone;
}

namespace vc::core::gamma {

struct OptionSymbol {
    std::string Root;
    std::chrono::year_month_day Expiry;
    bool IsCall = false;
    double Strike = 0;

    bool operator==(const OptionSymbol&) const = default;
};

class OptionChains {
public:
    static constexpr int StaleAfterMinutes = 45;
    static constexpr std::chrono::minutes StaleAfter{StaleAfterMinutes};
    static constexpr std::chrono::minutes SessionOpenEastern{9 * 60 + 30};
    static constexpr std::chrono::minutes SessionCloseEastern{16 * 60 + 15};

    // "America/New_York", looked up once.
    static const common::TimeZone& Eastern();

    // The chain of one document. A JsonError (Spanish message) when the text is not JSON, when
    // "data", "options" or "current_price" is missing, or when one of them, or an element of
    // "options", has the wrong kind. Elements with an unreadable symbol are skipped.
    static OptionChain Parse(std::string_view json, std::chrono::sys_seconds loadedUtc);

    // "<ROOT><yyMMdd><C|P><strike × 1000, 8 digits>", e.g. SPXW240510C05200000; none otherwise.
    static std::optional<OptionSymbol> ParseOptionSymbol(std::string_view symbol);

    // The named member of an element when it is a number, else 0.
    static double NumberOf(const common::JsonValue& option, std::string_view name);

    // A New York wall-clock text "yyyy-MM-ddTHH:mm:ss" as UTC; none when it does not match.
    static std::optional<std::chrono::sys_seconds> EasternTimestamp(std::string_view text);
    static std::chrono::sys_seconds EasternToUtc(std::chrono::local_seconds naiveEastern);

    // Stale: a last trade is known, now is Monday to Friday 10:15 to 16:15 New York time, and the
    // last trade is more than 45 minutes old.
    static bool IsStale(std::optional<std::chrono::sys_seconds> lastTradeUtc, std::chrono::sys_seconds nowUtc);
};

}  // namespace vc::core::gamma
