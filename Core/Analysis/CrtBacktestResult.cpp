/*
 * Renders the backtest counters as display lines in a fixed order, leaving out the session split
 * and the unverifiable count when they have nothing to tell.
 */
#include "Core/Analysis/CrtBacktestResult.h"

#include <cmath>

#include <fmt/format.h>

#include "Core/Brokers/Money.h"
#include "Core/Common/NumberFormat.h"

namespace vc::core::analysis {

std::vector<std::string> CrtBacktestResult::Lines() const {
    std::vector<std::string> lines;
    lines.push_back(fmt::format("CRT por ticks · últimas {} velas{}", WindowBars,
                                TrendOnly ? " · a favor de tendencia" : ""));
    lines.push_back(
        fmt::format("Ganados {} · Perdidos {} · Win rate {}", Wins, Losses, CrtTally::WinRateText(Wins, Closed())));
    // The sign goes before the dollar mark, so the number is formatted from its absolute value:
    // -12.5 becomes "-$12.5", and zero takes the plus. Masking covers the finished text, sign
    // included.
    const std::string money = brokers::Money::Mask(
        (NetDollars < 0 ? "-$" : "+$") + common::FormatNumber(std::fabs(NetDollars), "0.##"));
    lines.push_back(fmt::format("PnL {} R · {} (1 contrato)", common::FormatNumber(NetR, CrtTally::RPattern), money));
    // A setup still pending at the end never traded, so it is counted with the unfilled ones.
    lines.push_back(fmt::format("Abiertos {} · Sin ejecutar {}", Open, NotFilled + Pending));
    if (Rth && Eth) {
        lines.push_back(Rth->Line("RTH"));
        lines.push_back(Eth->Line("ETH"));
    }
    if (Unverifiable > 0) lines.push_back(fmt::format("Sin ticks completos (no cuentan): {}", Unverifiable));
    return lines;
}

}  // namespace vc::core::analysis
