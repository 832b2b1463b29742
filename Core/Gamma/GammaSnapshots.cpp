/*
 * Turns downloaded option chains into what a chart shows: a snapshot of levels, the shift from
 * index points to futures prices, labelled lines and the status text. Build runs the level
 * calculation and fills the snapshot; Lines, FlipDetail and StatusText later read it together with
 * the settings. ResolveBasis picks the quarterly future and estimates its distance from the index,
 * and FutureLevel adds such a basis to an index level. The functions keep no state between calls,
 * and the current time is passed in.
 */
#include "Core/Gamma/GammaSnapshots.h"

#include <fmt/format.h>

#include <cmath>

#include "Core/Common/LocalTime.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Gamma/GammaCalculation.h"
#include "Core/Gamma/GammaLevelsSettings.h"
#include "Core/Gamma/MaxPain.h"
#include "Core/Gamma/OptionChains.h"

namespace vc::core::gamma {

using namespace std::chrono;
using common::FormatNumber;

namespace {

// An unset colour becomes an empty string, so the line is still produced.
std::string ColorOf(const std::optional<std::string>& color) { return color.value_or(std::string()); }

// An unset value matches no mode, so callers fall through to their default branch.
bool IsMode(const std::optional<std::string>& value, std::string_view text) { return value && *value == text; }

std::string DayMonth(year_month_day date) {
    return fmt::format("{:02}/{:02}", static_cast<unsigned>(date.day()), static_cast<unsigned>(date.month()));
}

}  // namespace

// Runs the level calculation twice, once with the caller's horizon and once for the same-day
// strikes. SourceLabel, SourceNote, ExtraLines and Comparison stay empty here.
GammaSnapshot GammaSnapshots::Build(const UnderlyingIndex& underlying, const OptionChain& chain,
                                    const std::optional<OptionChain>& etfChain, const GammaLevelsSettings& settings,
                                    sys_seconds nowUtc, const std::optional<std::string>& etfError) {
    // The ETF takes part only if it is both enabled and present. Otherwise the calculation gets a
    // null pointer and a zero spot, though the snapshot still stores the ETF chain as it was
    // passed.
    const bool withEtf = settings.IncludeEtf && etfChain.has_value();
    const std::vector<OptionContract>* etfContracts = withEtf ? &etfChain->Contracts : nullptr;
    const double etfSpot = withEtf ? etfChain->Spot : 0.0;
    GammaSnapshot snapshot;
    snapshot.Underlying = underlying;
    snapshot.Chain = chain;
    snapshot.EtfChain = etfChain;
    snapshot.Levels = GammaCalculation::ComputeLevels(chain.Contracts, chain.Spot, nowUtc, settings, etfContracts, etfSpot,
                                                      underlying.BucketPoints, underlying.EtfInAllLevels);
    // Works on a copy because only the horizon differs: every other setting must match the first
    // pass. Just the strikes of this second result are kept.
    GammaLevelsSettings sameDay = settings;
    sameDay.MaxDaysToExpiry = GammaLevelsSettings::ZeroDteDays;
    snapshot.ZeroDteStrikes = GammaCalculation::ComputeLevels(chain.Contracts, chain.Spot, nowUtc, sameDay, etfContracts,
                                                              etfSpot, underlying.BucketPoints, underlying.EtfInAllLevels)
                                  .Strikes;
    // Max pain reads the main chain alone; neither the ETF contracts nor MaxDaysToExpiry affect
    // it.
    if (settings.ShowMaxPain && !underlying.IsDoradeOnly()) snapshot.MaxPain = MaxPain::Compute(chain.Contracts, nowUtc);
    snapshot.EtfError = etfError;
    return snapshot;
}

// Finds the first Friday from the weekday of the 1st (Sunday is 0, Friday 5), then adds two weeks.
// June 2024 starts on a Saturday: (5 - 6 + 7) % 7 + 14 = 20 days after the 1st, which gives the
// 21st.
year_month_day GammaSnapshots::ThirdFriday(int year, unsigned month) {
    const sys_days first{std::chrono::year{year} / std::chrono::month{month} / 1};
    const int weekday = static_cast<int>(std::chrono::weekday{first}.c_encoding());
    return year_month_day{first + days{(5 - weekday + 7) % 7 + 14}};
}

// Takes the first quarterly third Friday at least FutureRollBufferDays ahead, so the choice moves
// to the next contract before the current one ends. With an expiry on 21 June 2024, 15 June still
// selects it (15 + 6 = 21), while 16 June selects 20 September.
year_month_day GammaSnapshots::NextQuarterlyExpiry(year_month_day today) {
    const sys_days threshold = sys_days{today} + days{FutureRollBufferDays};
    const int year = static_cast<int>(today.year());
    // Next year is searched too, because late in December no expiry of this year reaches the
    // threshold.
    for (int y : {year, year + 1})
        for (unsigned m : QuarterlyMonths)
            if (const year_month_day friday = ThirdFriday(y, m); sys_days{friday} >= threshold) return friday;
    return ThirdFriday(year + 2, QuarterlyMonths.front());  // not reached: next year's December always qualifies
}

sys_seconds GammaSnapshots::FutureExpiryUtc(year_month_day expiry) {
    return OptionChains::EasternToUtc(local_days{expiry} + hours{9} + minutes{30});
}

// Calendar time over a 365-day year, with fractions of a day kept; negative once the expiry moment
// has passed.
double GammaSnapshots::FutureYearsToExpiry(year_month_day expiry, sys_seconds nowUtc) {
    return static_cast<double>((FutureExpiryUtc(expiry) - nowUtc).count()) / 86400.0 / 365.0;
}

double GammaSnapshots::FairValueBasis(double spot, double netCarry, double years) {
    // The negated comparisons also catch NaN, which a plain "spot <= 0" would let through.
    if (!(spot > 0) || !(years > 0) || !std::isfinite(spot)) return 0.0;
    const double basis = spot * (std::exp(netCarry * years) - 1);
    // An overflowing exponential or a NaN carry ends as 0, so it cannot spread into the levels.
    return std::isfinite(basis) ? basis : 0.0;
}

GammaBasis GammaSnapshots::ResolveBasis(const GammaLevelsSettings& settings, const UnderlyingIndex& underlying,
                                        double spot, sys_seconds nowUtc) {
    // The contract is chosen by the UTC calendar date, while its expiry moment is computed from
    // New York time.
    const year_month_day expiry = NextQuarterlyExpiry(year_month_day{floor<days>(nowUtc)});
    // No shift is applied for these underlyings, whatever the basis mode; the expiry is filled in
    // all the same.
    if (underlying.IsDoradeOnly()) return {0.0, expiry, false};
    const double years = FutureYearsToExpiry(expiry, nowUtc);
    double points = 0;
    // Manual points are used as entered, without looking at spot or time. Any other mode,
    // including an unset one, means fair value.
    if (IsMode(settings.BasisMode, GammaLevelsSettings::ManualBasisMode)) {
        points = settings.ManualBasis;
    } else {
        const double rate =
            underlying == UnderlyingIndex::Nasdaq100() ? settings.NasdaqNetCarryPercent : settings.NetCarryPercent;
        // Settings hold percentages, so 3.55 becomes 0.0355 here.
        points = FairValueBasis(spot, rate / 100, years);
    }
    return {points, expiry, years <= 0};
}

// The order of the calls decides the result of Merge: at a shared level the earlier line gives its
// colour and the start of the label.
std::vector<GammaLine> GammaSnapshots::LevelLines(const GammaLevels& levels, const GammaLevelsSettings& settings) {
    std::vector<GammaLine> lines;
    // A level the calculation did not find is left out even when its switch is on.
    auto add = [&](bool on, const std::optional<double>& level, const char* label, const std::optional<std::string>& color) {
        if (on && level) lines.push_back({label, *level, ColorOf(color)});
    };
    add(settings.ShowCallWall, levels.CallWall, "Call Wall", settings.CallWallColor);
    add(settings.ShowPutWall, levels.PutWall, "Put Wall", settings.PutWallColor);
    add(settings.ShowAbsoluteGamma, levels.AbsoluteGamma, "Abs Gamma", settings.AbsoluteGammaColor);
    add(settings.ShowZeroGamma, levels.ZeroGamma, "Zero Gamma", settings.ZeroGammaColor);
    add(settings.ShowGammaFlip, levels.GammaFlip, "Gamma Flip", settings.GammaFlipColor);
    if (settings.ShowLargeGamma)
        for (std::size_t i = 0; i < levels.LargeGamma.size(); ++i)
            lines.push_back({fmt::format("LG{}", i + 1), levels.LargeGamma[i], ColorOf(settings.LargeGammaColor)});
    return lines;
}

// For levels without a snapshot: no extra lines and no max pain.
std::vector<GammaLine> GammaSnapshots::Lines(const GammaLevels& levels, const GammaLevelsSettings& settings) {
    return Merge(LevelLines(levels, settings));
}

// Extra lines are added whatever the switches say, since they carry their own labels and colours.
// They come after the computed levels, so those keep their colour when both coincide.
std::vector<GammaLine> GammaSnapshots::Lines(const GammaSnapshot& snapshot, const GammaLevelsSettings& settings) {
    std::vector<GammaLine> lines = LevelLines(snapshot.Levels, settings);
    if (snapshot.ExtraLines) lines.insert(lines.end(), snapshot.ExtraLines->begin(), snapshot.ExtraLines->end());
    // Both tests are needed: the snapshot may have been built with settings that differ from the
    // ones used for drawing.
    if (settings.ShowMaxPain && snapshot.MaxPain)
        lines.push_back({"Max Pain", *snapshot.MaxPain, ColorOf(settings.MaxPainColor)});
    return Merge(lines);
}

// A call wall and an absolute gamma both at 5300 become one line, "Call Wall & Abs Gamma", in the
// call wall's colour. First appearances set the order of the result.
std::vector<GammaLine> GammaSnapshots::Merge(const std::vector<GammaLine>& lines) {
    std::vector<GammaLine> merged;
    for (const GammaLine& line : lines) {
        // Exact comparison, with no tolerance: levels that differ by a fraction of a point stay
        // separate.
        auto same = std::find_if(merged.begin(), merged.end(),
                                 [&](const GammaLine& m) { return m.IndexLevel == line.IndexLevel; });
        if (same == merged.end())
            merged.push_back(line);
        else
            same->Label += " & " + line.Label;
    }
    return merged;
}

// With a tick of 0.25, 5012.37 is 20049.48 ticks, rounds to 20049 and returns 5012.25.
double GammaSnapshots::RoundToTick(double price, double tickSize) {
    if (!(tickSize > 0)) return price;
    return std::nearbyint(price / tickSize) * tickSize;
}

double GammaSnapshots::FutureLevel(double indexLevel, double basis, double tickSize) {
    return RoundToTick(indexLevel + basis, tickSize);
}

// Shows the flip in index points and as a futures price. The distance is measured in index points,
// so it is positive when the index stands above the flip.
std::string GammaSnapshots::FlipDetail(const GammaSnapshot& snapshot, double indexPrice, double basis, double tickSize) {
    if (!snapshot.Levels.GammaFlip) return "sin flip en ±6 %";
    const double flip = *snapshot.Levels.GammaFlip;
    return "flip " + FormatNumber(flip, "0") + " → " + FormatNumber(FutureLevel(flip, basis, tickSize), "0.00") + " (" +
           FormatNumber(indexPrice - flip, "+0.0;-0.0;+0.0") + " pts)";
}

// A null snapshot means nothing has been loaded yet. When there is one, an error does not hide it:
// the text still describes the snapshot, and the error is appended as a warning.
GammaStatus GammaSnapshots::StatusText(const GammaSnapshot* snapshot, const std::optional<std::string>& error,
                                       const GammaLevelsSettings& settings, const GammaBasis& basis, sys_seconds nowUtc) {
    if (!snapshot) {
        if (error) return {"Gamma: error " + *error, true};
        return {"Gamma: descargando la cadena de CBOE...", false};
    }
    // Prefers the time of the last trade, which tells the age of the data; the download time is
    // only the fallback.
    const sys_seconds loaded = snapshot->Chain.LastTradeUtc.value_or(snapshot->Chain.LoadedUtc);
    const std::string time = common::FormatLocalTime(system_clock::time_point{loaded}, common::LocalTimeFormat::HourMinute);
    GammaStatus status;
    // This branch returns early, so neither the basis nor the chain's staleness appears in its
    // text.
    if (snapshot->Underlying.IsDoradeOnly()) {
        status.Text = "Gamma: Dorade " + time + " · " + snapshot->Underlying.DoradeSymbol() + " " +
                      FormatNumber(snapshot->Levels.Spot, "0.0") + " · venc. " + settings.HorizonText() + " · niveles " +
                      snapshot->SourceLabel.value_or(std::string());
        if (error) {
            status.Text += " · " + *error;
            status.IsWarning = true;
        }
        return status;
    }
    status.Text = "Gamma: CBOE " + time + " · " + snapshot->Underlying.IndexName + " " +
                  FormatNumber(snapshot->Levels.Spot, "0.0") + " · basis " +
                  FormatNumber(basis.Points, "+0.0;-0.0;+0.0") + " (" + DayMonth(basis.FutureExpiry) + ") · net GEX " +
                  FormatNumber(snapshot->Levels.TotalGex / 1'000'000'000, "+0.00;-0.00;+0.00") + " B · venc. " +
                  settings.HorizonText();
    // Each warning is appended, so several can show at once, in the order of the checks below.
    auto warn = [&](const std::string& text) {
        status.Text += " · " + text;
        status.IsWarning = true;
    };
    if (snapshot->SourceLabel) status.Text += " · niveles " + *snapshot->SourceLabel;
    if (snapshot->SourceNote) warn(*snapshot->SourceNote);
    if (error) warn(*error);
    if (snapshot->EtfError) warn(snapshot->Underlying.EtfName + " no disponible (" + *snapshot->EtfError + ")");
    // Manual points do not depend on the expiry, so the message about a zero basis would be wrong
    // for them.
    if (basis.Expired && !IsMode(settings.BasisMode, GammaLevelsSettings::ManualBasisMode))
        warn("CONTRATO VENCIDO EL " + DayMonth(basis.FutureExpiry) + ": basis a 0");
    // IsStale is false when the last trade time is absent, so the dereference below has a value.
    if (OptionChains::IsStale(snapshot->Chain.LastTradeUtc, nowUtc))
        warn("CBOE SIN ACTUALIZAR DESDE " +
             common::FormatLocalTime(system_clock::time_point{*snapshot->Chain.LastTradeUtc},
                                     common::LocalTimeFormat::DayMonthHourMinute) +
             ": datos viejos");
    return status;
}

}  // namespace vc::core::gamma
