/*
 * Turns a broker's raw symbol matches into a short list to offer. Pick drops unwanted kinds, sorts
 * the rest by Rank and then walks them once, skipping duplicates until MaxMatches are taken.
 * Nothing here keeps state, and StockTick stands apart from that path.
 */
#include "Core/Quotes/AssetSearch.h"

#include <algorithm>
#include <utility>

#include "Core/Quotes/AssetMatch.h"

namespace vc::core::quotes {

bool AssetSearch::IsFutureFamily(const AssetCandidate& c) noexcept {
    if (c.SecType == "FUT") return true;
    if (c.SecType == "IND") return c.OffersFutures;
    return false;
}

bool AssetSearch::IsWanted(const AssetCandidate& c) noexcept { return c.SecType == "STK" || IsFutureFamily(c); }

int AssetSearch::Rank(const AssetCandidate& c) noexcept {
    if (c.SecType != "STK") return 1;
    return std::find(UsStockExchanges.begin(), UsStockExchanges.end(), c.PrimaryExchange) != UsStockExchanges.end() ? 0 : 2;
}

std::vector<AssetCandidate> AssetSearch::Pick(const std::vector<AssetCandidate>& candidates) {
    std::vector<AssetCandidate> wanted;
    for (const AssetCandidate& c : candidates)
        if (IsWanted(c)) wanted.push_back(c);
    // Sorting comes before duplicates are dropped, so the entry kept for a symbol is its best
    // ranked one: a stock on NYSE wins over the same symbol on an unlisted exchange.
    std::stable_sort(wanted.begin(), wanted.end(),
                     [](const AssetCandidate& a, const AssetCandidate& b) { return Rank(a) < Rank(b); });
    std::vector<AssetCandidate> out;
    std::vector<std::pair<std::string, bool>> taken;
    for (AssetCandidate& c : wanted) {
        // The flag lets a stock and a future that share a symbol both appear.
        std::pair<std::string, bool> key{c.Symbol, c.SecType == "STK"};
        if (std::find(taken.begin(), taken.end(), key) != taken.end()) continue;
        taken.push_back(std::move(key));
        out.push_back(std::move(c));
        if (out.size() == MaxMatches) break;
    }
    return out;
}

double AssetSearch::StockTick(double minimumTick) noexcept {
    return minimumTick < AssetMatch::MinimumStockTick ? AssetMatch::MinimumStockTick : minimumTick;
}

}  // namespace vc::core::quotes
