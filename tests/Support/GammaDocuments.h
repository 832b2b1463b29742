#pragma once
// Instants, contracts and documents in the services' recorded formats, for the gamma tests.

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "Core/Gamma/OptionChains.h"
#include "Core/Gamma/OptionContract.h"
#include "Core/Gamma/UnderlyingIndex.h"
#include "Core/Common/TimeZones.h"

namespace vc::test::gamma {

namespace c = std::chrono;

inline c::sys_seconds UtcAt(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0) {
    return c::sys_days{c::year{y} / c::month{mo} / c::day{d}} + c::hours{h} + c::minutes{mi} + c::seconds{s};
}

inline c::sys_seconds NewYorkAt(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0) {
    return core::gamma::OptionChains::Eastern().ToUtc(c::local_days{c::year{y} / c::month{mo} / c::day{d}} + c::hours{h} +
                                                      c::minutes{mi} + c::seconds{s});
}

// A path of its own under which one test's loopback server is asked: the process shares chain and
// DORADE downloads by URL for 30 s of the clock the caller passes, the tests pass the same fixed
// instants, and a later server may be given the port of an earlier one.
inline std::string OwnRoot() {
    static std::atomic<int> last{0};
    return "/prueba" + std::to_string(++last);
}

inline c::year_month_day Date(int y, unsigned mo, unsigned d) { return c::year{y} / c::month{mo} / c::day{d}; }

inline core::gamma::OptionContract Contract(bool call, double strike, double oi, double iv, c::year_month_day expiry,
                                            std::string root = "SPXW") {
    return {std::move(root), expiry, call, strike, oi, iv};
}

// The symbol of a contract as the chain service writes it.
inline std::string SymbolOf(const core::gamma::OptionContract& k) {
    return fmt::format("{}{:02}{:02}{:02}{}{:08}", k.Root, static_cast<int>(k.Expiry.year()) % 100,
                       static_cast<unsigned>(k.Expiry.month()), static_cast<unsigned>(k.Expiry.day()),
                       k.IsCall ? 'C' : 'P', static_cast<long long>(k.Strike * 1000 + 0.5));
}

// A delayed-quote chain document.
inline std::string ChainJson(double spot, const std::vector<core::gamma::OptionContract>& contracts,
                             const std::string& lastTrade = "2024-05-08T15:59:00") {
    std::string options;
    for (const auto& k : contracts) {
        if (!options.empty()) options += ",";
        options += fmt::format(R"({{"option":"{}","bid":1.0,"ask":1.2,"iv":{},"open_interest":{},"volume":10,"delta":0.5}})",
                               SymbolOf(k), k.ImpliedVolatility, k.OpenInterest);
    }
    return fmt::format(R"({{"timestamp":"2024-05-08 16:00:00","data":{{"symbol":"_SPX","current_price":{},"last_trade_time":"{}","options":[{}]}}}})",
                       spot, lastTrade, options);
}

// A DORADE key-level document; items already formatted.
inline std::string DoradeJson(const std::vector<std::string>& items) {
    std::string joined;
    for (const auto& i : items) joined += (joined.empty() ? "" : ",") + i;
    return R"({"success":true,"data":{"symbol":"SPX","items":[)" + joined + "]}}";
}

inline std::string DoradeItem(const std::string& expiry, int dte, const std::string& levels,
                              const std::string& extra = R"(,"spot_price":5010.5,"snapshot_at":"2024-05-08T14:30:00+00:00")") {
    return fmt::format(R"({{"expiration_date":"{}","dte":{},"levels":{{{}}}{}}})", expiry, dte, levels, extra);
}

inline std::string Level(const std::string& name, double strike) {
    return fmt::format(R"("{}":{{"strike":{},"gamma":1.5}})", name, strike);
}

}  // namespace vc::test::gamma
