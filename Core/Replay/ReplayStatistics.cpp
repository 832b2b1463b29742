/*
 * Compute works on its own copy of the trades, sorted by exit time, and makes several passes over
 * it: sums, spread around the mean, the equity walk and the sums per Madrid day. The equity curve,
 * drawdown and losing streak depend on that sorted order. It then calls Group three times, where
 * the text returned by the label function decides both which trades belong together and the order
 * of the groups. Nothing is kept between calls.
 */
#include "Core/Replay/ReplayStatistics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include <fmt/format.h>

#include "Core/AutoStrategies/MadridSession.h"

namespace vc::core::replay {

namespace {

// Counts passed here become doubles first, so 1 win in 4 trades gives 0.25 and not an integer 0.
double Ratio(double a, double b) { return b == 0 ? 0 : a / b; }

struct MadridParts {
    std::chrono::year_month_day Date;
    long long Hour;
};

// The local time is floored to its day for the date, and what is left over is floored to hours:
// 15:42 on 4 March gives that date and hour 15.
MadridParts MadridOf(std::chrono::system_clock::time_point instant) {
    const auto local = autostrategies::MadridSession::MadridTime(instant);
    const auto day = std::chrono::floor<std::chrono::days>(local);
    return {std::chrono::year_month_day{day}, std::chrono::floor<std::chrono::hours>(local - day).count()};
}

}  // namespace

std::vector<PeriodStats> ReplayStatistics::Group(std::span<const ReplayTrade> trades,
                                                 const std::function<std::string(const ReplayTrade&)>& label) {
    std::map<std::string, PeriodStats> groups;  // std::string orders by character code
    for (const ReplayTrade& t : trades) {
        std::string key = label(t);
        // The map copies the key here, so the local string can be moved into the label on the next
        // line.
        PeriodStats& g = groups[key];
        g.Label = std::move(key);
        g.Trades += 1;
        if (t.NetDollars > 0) g.Wins += 1;
        g.NetDollars += t.NetDollars;
        g.MeanTicks += t.GrossTicks;  // a sum until the end
    }
    std::vector<PeriodStats> out;
    out.reserve(groups.size());
    for (auto& [key, g] : groups) {
        // A group exists only because a trade fell in it, so the divisor is not 0. Trades of 8 and
        // -4 ticks give a mean of 2.
        g.MeanTicks /= g.Trades;
        out.push_back(std::move(g));
    }
    return out;
}

ReplayStats ReplayStatistics::Compute(std::span<const ReplayTrade> trades, double commissionsPerTradeDollars) {
    std::vector<ReplayTrade> t(trades.begin(), trades.end());
    // Stability keeps trades with the same exit time in input order, which fixes their place in
    // the equity curve and in a losing streak.
    std::stable_sort(t.begin(), t.end(), [](const ReplayTrade& a, const ReplayTrade& b) { return a.ExitTime < b.ExitTime; });
    const auto n = static_cast<std::int32_t>(t.size());
    ReplayStats s;
    std::int32_t wins = 0, losses = 0;
    double won = 0, lost = 0, net = 0, ticks = 0, favorable = 0, adverse = 0;
    for (const ReplayTrade& x : t) {
        // A trade of exactly 0 net dollars is neither a win nor a loss but still counts in n: 1
        // win, 1 loss and 2 flat trades give a win rate of 0.25.
        if (x.NetDollars > 0) {
            ++wins;
            won += x.NetDollars;
        } else if (x.NetDollars < 0) {
            ++losses;
            lost += x.NetDollars;
        }
        net += x.NetDollars;
        ticks += x.GrossTicks;
        favorable += x.MaxFavorableTicks;
        adverse += x.MaxAdverseTicks;
    }
    const double mean = Ratio(ticks, n);
    // The sample deviation divides by n - 1, so it needs two trades; with fewer, both figures stay
    // 0. Results of 4 and 8 ticks have mean 6 and squares 8, so the deviation is about 2.83 and
    // the half-width 3.92.
    if (n >= 2) {
        double squares = 0;
        for (const ReplayTrade& x : t) squares += (x.GrossTicks - mean) * (x.GrossTicks - mean);
        s.TicksStandardDeviation = std::sqrt(squares / (n - 1));
        s.TicksConfidence95 = 1.96 * s.TicksStandardDeviation / std::sqrt(static_cast<double>(n));
    }

    // The peak starts at 0, the level before the first trade, so an opening loss already counts as
    // drawdown. Net results of -50, 80 and -100 run through -50, 30 and -70 with peaks 0, 30 and
    // 30, giving a drawdown of 100.
    double cumulative = 0, peak = 0, drawdown = 0;
    std::int32_t streak = 0, longest = 0;
    s.Equity.reserve(t.size());
    for (const ReplayTrade& x : t) {
        cumulative += x.NetDollars;
        peak = std::max(peak, cumulative);
        drawdown = std::max(drawdown, peak - cumulative);
        // A flat trade ends the streak just as a win does.
        streak = x.NetDollars < 0 ? streak + 1 : 0;
        longest = std::max(longest, streak);
        s.Equity.push_back({x.ExitTime, cumulative});
    }

    // Madrid days in order of first appearance.
    std::vector<std::pair<std::chrono::year_month_day, double>> days;
    // A trade held past midnight belongs wholly to the Madrid day of its exit.
    for (const ReplayTrade& x : t) {
        const auto date = MadridOf(x.ExitTime).Date;
        auto found = std::find_if(days.begin(), days.end(), [&](const auto& d) { return d.first == date; });
        if (found == days.end())
            days.emplace_back(date, x.NetDollars);
        else
            found->second += x.NetDollars;
    }
    if (!days.empty()) {
        // Starting from infinities lets the first day replace both values. With day sums of -30
        // and -10 the best day is -10, where a start of 0 would hide it. With no trades both
        // fields keep their default of 0.
        s.BestDayDollars = -std::numeric_limits<double>::infinity();
        s.WorstDayDollars = std::numeric_limits<double>::infinity();
        for (const auto& [date, sum] : days) {
            s.BestDayDollars = std::max(s.BestDayDollars, sum);
            s.WorstDayDollars = std::min(s.WorstDayDollars, sum);
        }
    }

    s.Trades = n;
    s.Wins = wins;
    s.Losses = losses;
    s.WinRate = Ratio(wins, n);
    s.GrossTicks = ticks;
    s.NetDollars = net;
    s.CommissionsDollars = commissionsPerTradeDollars * n;
    // lost is 0 or negative, hence the sign change: 300 won and -150 lost give 2. Wins without
    // losses give infinity, and neither gives 0.
    s.ProfitFactor = lost < 0 ? won / -lost : won > 0 ? std::numeric_limits<double>::infinity() : 0;
    s.AverageWinDollars = Ratio(won, wins);
    s.AverageLossDollars = Ratio(lost, losses);
    s.ExpectancyDollars = Ratio(net, n);
    s.MeanTicksPerTrade = mean;
    s.MaxDrawdownDollars = drawdown;
    s.MaxLosingStreak = longest;
    s.TradingDays = static_cast<std::int32_t>(days.size());
    s.AverageFavorableTicks = Ratio(favorable, n);
    s.AverageAdverseTicks = Ratio(adverse, n);
    // Zero padding makes character order match time order, so "2025-09" comes before "2025-10".
    s.ByMonth = Group(t, [](const ReplayTrade& x) {
        const auto date = MadridOf(x.ExitTime).Date;
        return fmt::format("{:04}-{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()));
    });
    s.ByHour = Group(t, [](const ReplayTrade& x) { return fmt::format("{:02}:00", MadridOf(x.EntryTime).Hour); });
    s.BySide = Group(t, [](const ReplayTrade& x) { return std::string(x.Side == brokers::Side::Buy ? "Largo" : "Corto"); });
    return s;
}

}  // namespace vc::core::replay
