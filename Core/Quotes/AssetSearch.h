#pragma once
// Which of a broker's matching symbols a search offers, and in what order.

#include <array>
#include <string_view>
#include <vector>

#include "Core/Quotes/AssetCandidate.h"

namespace vc::core::quotes {

struct AssetSearch {
    static constexpr size_t MaxMatches = 8;
    static constexpr std::array<std::string_view, 5> UsStockExchanges = {"NASDAQ", "NYSE", "ARCA", "AMEX", "BATS"};

    // Futures, and indices on which futures are listed.
    static bool IsFutureFamily(const AssetCandidate& c) noexcept;
    // Stocks and the future family.
    static bool IsWanted(const AssetCandidate& c) noexcept;
    // 0 United States stocks, 1 futures and indices, 2 other stocks.
    static int Rank(const AssetCandidate& c) noexcept;
    // The wanted candidates by rank (the broker's order among equals), each (symbol, is a stock)
    // once, at most MaxMatches.
    static std::vector<AssetCandidate> Pick(const std::vector<AssetCandidate>& candidates);
    // The given minimum tick, but not below 0.01.
    static double StockTick(double minimumTick) noexcept;
};

}  // namespace vc::core::quotes
