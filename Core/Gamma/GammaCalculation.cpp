/*
 * Turns option contracts into gamma levels: SelectPositions keeps the usable rows as parallel
 * columns, AccumulateExposure sums them into strike buckets, and ComputeLevels reads the walls,
 * absolute gamma, zero gamma and large strikes from the buckets. The flip takes a second path
 * through BuildProfile, which revalues the same rows over a range of index prices. ClassifyRegime
 * later reads the finished profile. ETF rows keep their own strikes and carry a scale that relates
 * them to index points.
 */
#include "Core/Gamma/GammaCalculation.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "Core/Gamma/GammaLevelsSettings.h"
#include "Core/Gamma/OptionChains.h"

namespace vc::core::gamma {

using namespace std::chrono;

namespace {

// The first crossing of zero in (x, y) pairs; a later one only when strictly nearer the spot.
template <class Points, class X, class Y>
std::optional<double> ZeroCrossing(const Points& points, double spot, X x, Y y) {
    std::optional<double> found;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const double xa = x(points[i - 1]), ya = y(points[i - 1]);
        const double xb = x(points[i]), yb = y(points[i]);
        // Zero counts as non-negative, so a run of zeros gives no crossing, while −2 followed by 0
        // gives one at the second point. Between (5000, −2) and (5010, 3) the line meets zero at
        // 5000 + 2 × 10 / 5 = 5004.
        if ((ya < 0) == (yb < 0) || ya == yb) continue;
        const double at = xa + (0 - ya) * (xb - xa) / (yb - ya);
        if (!found || std::abs(at - spot) < std::abs(*found - spot)) found = at;
    }
    return found;
}

// Per-row constants of the dollar gamma, so that the profile costs one exp per row and price:
// dollar gamma = OI × S × exp(−d1²/2) / (σ√T √(2π)), d1 = (ln S − ln K + σ²T/2) / (σ√T).
struct RowTerms {
    double ShiftedLogStrike;  // ln K − σ²T/2
    double InverseVolRoot;    // 1 / (σ√T)
    double Weight;            // sign × OI / (σ√T √(2π))
};

// Appends to both vectors together, so terms[i] and scales[i] describe the same row. Rows whose
// volatility, time or strike is not positive (or is NaN) are left out, because the logarithm and
// the division by σ√T need positive values.
void AddTerms(std::vector<RowTerms>& terms, std::vector<double>& scales, const Positions& p) {
    for (std::size_t i = 0; i < p.Count(); ++i) {
        const double sigma = p.Volatility[i], t = p.Years[i], k = p.Strike[i];
        if (!(sigma > 0) || !(t > 0) || !(k > 0)) continue;
        const double volRoot = sigma * std::sqrt(t);
        terms.push_back({std::log(k) - sigma * (sigma * 0.5) * t, 1.0 / volRoot,
                         p.Sign[i] * p.OpenInterest[i] / (volRoot * 2.5066282746310002)});
        scales.push_back(p.Scale);
    }
}

}  // namespace

sys_seconds GammaCalculation::ExpiryInstantUtc(year_month_day expiry) {
    return OptionChains::EasternToUtc(local_days{expiry} + hours{ExpiryHourEastern});
}

// A year is 365 days of 86400 seconds. The result is zero or negative once the expiry instant is
// reached, which SelectPositions uses to drop expired rows.
double GammaCalculation::YearsToExpiry(year_month_day expiry, sys_seconds nowUtc) {
    return static_cast<double>((ExpiryInstantUtc(expiry) - nowUtc).count()) / 86400.0 / 365.0;
}

double GammaCalculation::BucketOf(double price, double bucketPoints) {
    // With 5-point buckets, 5012.5 gives 1002.5, rounded to 1002 and so 5010, while 5017.5 gives
    // 1003.5, rounded to 1004 and so 5020. nearbyint follows the current rounding mode, so ties go
    // to even only under the default one.
    return std::nearbyint(price / bucketPoints) * bucketPoints;
}

Positions GammaCalculation::SelectPositions(std::span<const OptionContract> contracts, sys_seconds nowUtc, int maxDays,
                                            bool includeAmMonthly, double scale) {
    Positions p;
    p.Scale = scale;
    // Expiry dates repeat across a chain: convert each date once.
    std::unordered_map<int, double> years;
    for (const OptionContract& c : contracts) {
        if (c.OpenInterest <= 0 || c.ImpliedVolatility <= 0 || (c.IsAmSettledMonthly() && !includeAmMonthly)) continue;
        const int key = static_cast<int>(sys_days{c.Expiry}.time_since_epoch().count());
        auto it = years.find(key);
        if (it == years.end()) it = years.emplace(key, YearsToExpiry(c.Expiry, nowUtc)).first;
        const double t = it->second;
        // The limit counts fractional days: with maxDays 1, an expiry 25 hours away is 1.04 days
        // and is left out.
        if (t <= 0 || 365.0 * t > maxDays) continue;
        // The columns are parallel, so a kept row must append to all five or later indexes would
        // mix contracts.
        p.Strike.push_back(c.Strike);
        p.Years.push_back(t);
        p.Volatility.push_back(c.ImpliedVolatility);
        p.OpenInterest.push_back(c.OpenInterest);
        p.Sign.push_back(c.IsCall ? 1.0 : -1.0);
    }
    return p;
}

// Adds to what totals already holds, so one call per position set merges index and ETF rows in
// shared buckets. The sign only picks the call or put side here; it is not multiplied in.
void GammaCalculation::AccumulateExposure(ExposureMap& totals, const Positions& positions, double spot,
                                          double bucketPoints) {
    for (std::size_t i = 0; i < positions.Count(); ++i) {
        auto& bucket = totals[BucketOf(positions.IndexStrike(i), bucketPoints)];
        const double dollars = positions.DollarGamma(i, spot);
        (positions.Sign[i] > 0 ? bucket.first : bucket.second) += dollars;
    }
}

GammaLevels GammaCalculation::ComputeLevels(std::span<const OptionContract> contracts, double spot, sys_seconds nowUtc,
                                            const GammaLevelsSettings& settings,
                                            const std::vector<OptionContract>* etfContracts, double etfSpot,
                                            double bucketPoints, bool etfInAllLevels) {
    const Positions index = SelectPositions(contracts, nowUtc, settings.MaxDaysToExpiry, settings.IncludeAmMonthly, 1.0);
    std::optional<Positions> etf;
    // The scale is ETF price over index price, so both must be positive: 500 / 5000 = 0.1 maps an
    // index price of 5000 to 500 for the ETF rows. AM-settled monthlies are always admitted for
    // the ETF, whatever the setting says.
    if (etfContracts && etfSpot > 0 && spot > 0)
        etf = SelectPositions(*etfContracts, nowUtc, settings.MaxDaysToExpiry, true, etfSpot / spot);
    std::vector<const Positions*> levelSet{&index};
    if (etf && etfInAllLevels) levelSet.push_back(&*etf);

    ExposureMap totals;
    for (const Positions* p : levelSet) AccumulateExposure(totals, *p, spot, bucketPoints);
    GammaLevels levels;
    levels.Spot = spot;
    levels.Strikes.reserve(totals.size());
    for (const auto& [strike, sums] : totals) levels.Strikes.push_back({strike, sums.first, sums.second});

    // The percentages become distances in points: at a spot of 5000, an exclusion of 1 keeps a
    // wall at least 50 points away.
    const double callMin = spot * settings.CallWallExclusionPercent / 100;
    const double putMin = spot * settings.PutWallExclusionPercent / 100;
    const double maxDistance = spot * settings.WallMaxDistancePercent / 100;
    const StrikeExposure* call = nullptr;
    const StrikeExposure* put = nullptr;
    const StrikeExposure* absolute = nullptr;
    // Strikes run in ascending order and the comparisons are strict, so the lowest strike wins a
    // tie. Absolute gamma has no distance limit. The three pointers refer into levels.Strikes,
    // which must not change until they have been read below.
    for (const StrikeExposure& s : levels.Strikes) {
        const double above = s.Strike - spot, below = spot - s.Strike;
        if (callMin <= above && above <= maxDistance && s.CallGex > 0 && (!call || s.CallGex > call->CallGex)) call = &s;
        if (putMin <= below && below <= maxDistance && s.PutGex > 0 && (!put || s.PutGex > put->PutGex)) put = &s;
        if (!absolute || s.GrossGex() > absolute->GrossGex()) absolute = &s;
    }
    if (call) levels.CallWall = call->Strike;
    if (put) levels.PutWall = put->Strike;
    if (absolute) levels.AbsoluteGamma = absolute->Strike;

    // Empty sets are dropped so that a chain without usable rows yields an empty profile instead
    // of a row of zeros. ClassifyRegime then falls back to TotalGex.
    std::vector<const Positions*> withRows;
    for (const Positions* p : levelSet)
        if (p->Count() > 0) withRows.push_back(p);
    levels.Profile = BuildProfile(withRows, spot, 2 * bucketPoints);
    for (const StrikeExposure& s : levels.Strikes) levels.TotalGex += s.NetGex();
    levels.ZeroGamma = FindZeroGamma(levels.Strikes, spot);
    // The ETF is passed separately only when its rows are not already in the buckets; otherwise
    // they would count twice.
    levels.LargeGamma = LargeGammaStrikes(levels.Strikes, etf && !etfInAllLevels ? &*etf : nullptr, spot, bucketPoints);
    for (const Positions* p : levelSet) levels.ContractsUsed += static_cast<int>(p->Count());
    levels.GammaFlip = FindGammaFlip(levels.Profile, spot);
    return levels;
}

std::vector<double> GammaCalculation::LargeGammaStrikes(std::span<const StrikeExposure> strikes, const Positions* extraEtf,
                                                        double spot, double bucketPoints) {
    std::vector<std::pair<double, double>> nets;  // insertion order
    std::unordered_map<double, std::size_t> at;
    // Finds or creates the net of a strike. The returned reference lasts only until the next call,
    // since adding an entry may move the vector.
    auto entry = [&](double strike) -> double& {
        auto [it, added] = at.emplace(strike, nets.size());
        if (added) nets.emplace_back(strike, 0.0);
        return nets[it->second].second;
    };
    for (const StrikeExposure& s : strikes) entry(s.Strike) = s.NetGex();
    if (extraEtf)
        for (std::size_t i = 0; i < extraEtf->Count(); ++i)
            entry(BucketOf(extraEtf->IndexStrike(i), bucketPoints)) += extraEtf->Sign[i] * extraEtf->DollarGamma(i, spot);
    // Strikes whose calls and puts cancel exactly are no candidates. The rest are ranked by size
    // regardless of sign, with ties in insertion order: nets of +3, −8 and +5 return the strikes
    // of −8 and +5.
    std::erase_if(nets, [](const auto& e) { return e.second == 0; });
    std::stable_sort(nets.begin(), nets.end(),
                     [](const auto& a, const auto& b) { return std::abs(a.second) > std::abs(b.second); });
    std::vector<double> result;
    for (std::size_t i = 0; i < nets.size() && i < static_cast<std::size_t>(LargeGammaCount); ++i)
        result.push_back(nets[i].first);
    return result;
}

std::vector<GammaProfilePoint> GammaCalculation::BuildProfile(std::span<const Positions* const> positionsList, double spot,
                                                              double stepPoints) {
    std::vector<GammaProfilePoint> profile;
    // A non-finite spot or a step that is not positive would keep the price loop below from
    // ending.
    if (positionsList.empty() || !(spot > 0) || !std::isfinite(spot) || !(stepPoints > 0)) return profile;
    std::vector<RowTerms> terms;
    std::vector<double> scales;
    for (const Positions* p : positionsList) AddTerms(terms, scales, *p);
    const double range = spot * ProfileRangePercent / 100;
    // The grid starts on a multiple of the step: spot 5003 with step 10 has a lower bound of
    // 4702.82, so the first price is 4710 and the last 5300.
    const double first = std::ceil((spot - range) / stepPoints) * stepPoints;
    for (int n = 0;; ++n) {
        // Each price is computed from n rather than by repeated addition, so rounding errors do
        // not build up.
        const double price = first + n * stepPoints;
        if (price > spot + range) break;
        double total = 0;
        if (price > 0) {
            for (std::size_t i = 0; i < terms.size(); ++i) {
                // The scale moves the index price into the row's own price units before it is
                // compared with the row's strike. Volatility and time stay fixed along the
                // profile.
                const double s = price * scales[i];
                const double d1 = (std::log(s) - terms[i].ShiftedLogStrike) * terms[i].InverseVolRoot;
                total += terms[i].Weight * s * std::exp(d1 * (d1 * -0.5));
            }
        }
        profile.push_back({price, total});
    }
    return profile;
}

std::optional<double> GammaCalculation::FindGammaFlip(std::span<const GammaProfilePoint> profile, double spot) {
    return ZeroCrossing(profile, spot, [](const GammaProfilePoint& p) { return p.Price; },
                        [](const GammaProfilePoint& p) { return p.Gex; });
}

std::optional<double> GammaCalculation::FindZeroGamma(std::span<const StrikeExposure> strikes, double spot) {
    return ZeroCrossing(strikes, spot, [](const StrikeExposure& s) { return s.Strike; },
                        [](const StrikeExposure& s) { return s.NetGex(); });
}

std::optional<double> GammaCalculation::TotalGexAt(std::span<const GammaProfilePoint> profile, double price) {
    if (profile.size() < 2 || price < profile.front().Price || price > profile.back().Price) return std::nullopt;
    const auto it = std::find_if(profile.begin(), profile.end(), [price](const GammaProfilePoint& p) { return p.Price >= price; });
    if (it->Price == price || it == profile.begin()) return it->Gex;
    const GammaProfilePoint& a = *(it - 1);
    const GammaProfilePoint& b = *it;
    // With 2 at 5000 and −2 at 5010, a price of 5003 gives 2 + 3 × (−4) / 10 = 0.8.
    return a.Gex + (price - a.Price) * (b.Gex - a.Gex) / (b.Price - a.Price);
}

GammaRegime GammaCalculation::ClassifyRegime(const GammaLevels& levels, double indexPrice) {
    // Outside the profile, or with fewer than two points, the sum over the strike buckets decides
    // instead. A value of exactly zero gives Unknown.
    const double value = TotalGexAt(levels.Profile, indexPrice).value_or(levels.TotalGex);
    return value > 0 ? GammaRegime::Positive : value < 0 ? GammaRegime::Negative : GammaRegime::Unknown;
}

}  // namespace vc::core::gamma
