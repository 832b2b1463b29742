#pragma once
// What the quotes service last published for the watchlist: replaced as a whole, never changed
// after it is handed out, so that views read it without a lock.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Core/Market/Instrument.h"
#include "Core/Quotes/Quote.h"

namespace vc::core::quotes {

struct QuotesSnapshot {
    std::vector<market::Instrument> Watchlist;                      // display order
    std::map<std::string, std::optional<Quote>> Quotes;             // none while price or close is unknown
    std::map<std::string, std::vector<double>> DayPrices;           // oldest first
    std::map<std::string, std::vector<std::pair<std::int64_t, double>>> DayPoints;  // (epoch seconds, price)
    std::map<std::string, bool> MarketOpen;                         // only symbols with known sessions
    std::map<std::string, std::string> SessionZones;                // zone ids joined by "/"
    std::string Status;                                             // empty while quotes run

    // The entry of `symbol` in `Quotes`, none when absent.
    std::optional<Quote> QuoteOf(const std::string& symbol) const {
        const auto it = Quotes.find(symbol);
        return it == Quotes.end() ? std::nullopt : it->second;
    }
};

}  // namespace vc::core::quotes
