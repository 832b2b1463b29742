#pragma once
// The underlyings the gamma levels support, and which one a chart follows.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vc::core::gamma {

struct UnderlyingIndex {
    // Origin and path of the delayed-quote option-chain service.
    static constexpr std::string_view CboeBaseUrl = "https://cdn.cboe.com/api/global/delayed_quotes/options/";

    std::string IndexName;
    std::string EtfName;
    double BucketPoints = 5;
    bool EtfInAllLevels = false;
    std::vector<std::string> FuturesPrefixes;
    std::optional<std::string> DoradeOnlySymbol;  // levels only from DORADE, under this symbol

    bool IsDoradeOnly() const noexcept { return DoradeOnlySymbol.has_value(); }
    const std::string& DoradeSymbol() const noexcept { return DoradeOnlySymbol ? *DoradeOnlySymbol : IndexName; }
    // "<base>_SPX.json" and "<base>SPY.json"; the base ends with a slash.
    std::string IndexChainUrl(std::string_view base = CboeBaseUrl) const;
    std::string EtfChainUrl(std::string_view base = CboeBaseUrl) const;

    static const UnderlyingIndex& Sp500();
    static const UnderlyingIndex& Nasdaq100();
    static const UnderlyingIndex& Gold();
    static const UnderlyingIndex& Bitcoin();

    // The underlying of a chart: "sp500" / "nasdaq100" choose directly; otherwise the futures
    // symbol (upper-cased, whole entry) picks S&P or Nasdaq, and, with `dorade`, gold or bitcoin.
    static std::optional<UnderlyingIndex> Resolve(std::string_view selection, std::string_view symbol, bool dorade);

    bool operator==(const UnderlyingIndex&) const = default;
};

}  // namespace vc::core::gamma
