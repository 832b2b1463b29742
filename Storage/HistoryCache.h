#pragma once
// The bar-history cache "history.sqlite": the broker's history bars per symbol, contract and
// timeframe, and per series the earliest start from which the stored bars are complete. Every
// operation opens its own connection (10 s command timeout); any thread may call it.

#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Core/History/IHistoryCache.h"

namespace vc::storage {

class HistoryCache final : public core::history::IHistoryCache {
public:
    static constexpr std::string_view FileName = "history.sqlite";
    static constexpr std::chrono::milliseconds CommandTimeout{10000};

    // Creates the folder when the path names one, opens (creating) the file with its two tables;
    // bars written before they had a volume are dropped with every coverage row. SQLite and file
    // errors propagate.
    explicit HistoryCache(std::filesystem::path path);

    const std::filesystem::path& Path() const noexcept { return path_; }

    std::optional<double> CoveredFrom(std::string_view symbol, std::string_view contract,
                                      std::string_view timeframeCode) override;
    std::optional<double> NewestOpenTime(std::string_view symbol, std::string_view contract,
                                         std::string_view timeframeCode) override;
    // Candles with open, high, low, close and the stored volume as their bar volume; no levels.
    std::vector<core::market::FootprintCandle> Load(std::string_view symbol, std::string_view contract,
                                                    std::string_view timeframeCode, double since,
                                                    double tickSize) override;
    // Writes the closed candles (replacing bars of the same open time, the volume being the larger
    // of bar and total volume) and lowers the coverage to coveredFrom, in one transaction; the
    // coverage row is written even when no candle is closed. Returns the bars written.
    int Store(std::string_view symbol, std::string_view contract, const core::market::Timeframe& timeframe,
              std::span<const core::market::FootprintCandle> candles, double coveredFrom,
              std::optional<double> now) override;

    // The contract of the newest bar of the symbol in any timeframe.
    std::optional<std::string> LatestContract(std::string_view symbol);
    // Delete the bars and coverage of a symbol, or of one of its timeframes; return the bars deleted.
    int ForgetSymbol(std::string_view symbol);
    int ForgetTimeframe(std::string_view symbol, std::string_view timeframeCode);
    // Empties both tables and compacts the file; returns the bars there were.
    int Clear();

private:
    std::filesystem::path path_;
};

}  // namespace vc::storage
