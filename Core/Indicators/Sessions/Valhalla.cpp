/*
 * Builds an overlay of price levels and volume histograms from past sessions, plus unswept swing
 * levels. Each candle first gets the date of its regular session or none; overnight and weekly
 * keys are derived from that list, so every key list runs parallel to the candles. A search turns
 * such a list into spans of candle indices, and one pass object gathers the candles of each span
 * and adds their lines and histograms to a shared builder. The settings decide which groups take
 * part, and the overlay is built once at the end.
 */
#include "Core/Indicators/Sessions/Valhalla.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "Core/Indicators/Framework/OverlayBuilder.h"
#include "Core/Indicators/Profiles/ProfileAccumulator.h"
#include "Core/Indicators/Profiles/VolumeProfile.h"
#include "Core/Indicators/Sessions/Liquidity.h"
#include "Core/Indicators/Sessions/SessionClock.h"
#include "Core/Market/PriceMath.h"

namespace vc::core::indicators {

using namespace std::chrono;
using market::FootprintCandle;

namespace {

using Key = Valhalla::Key;

std::string ColorOf(const std::optional<std::string>& color) { return color.value_or(std::string()); }

// Day before month, two digits each: 7 March gives "0703".
std::string DayMonth(year_month_day date) {
    return fmt::format("{:02}{:02}", static_cast<unsigned>(date.day()), static_cast<unsigned>(date.month()));
}

// One computation: the candles, their regular-session keys and the overlay being built.
class Pass {
public:
    Pass(std::span<const FootprintCandle> candles, double tickSize, int barSeconds, const ValhallaSettings& settings,
         const SessionClock& clock, std::vector<Key> rthKeys)
        : candles_(candles),
          tickSize_(tickSize),
          barSeconds_(barSeconds),
          settings_(settings),
          clock_(clock),
          rthKeys_(std::move(rthKeys)),
          profileSettings_(settings.ToProfileSettings()),
          lineEnd_(candles.back().OpenTime() + Valhalla::LevelProjectionBars * static_cast<double>(barSeconds)),
          anySession_(settings.InvalidationMode.value_or(std::string()) == "any_session") {}

    const std::vector<Key>& RthKeys() const noexcept { return rthKeys_; }

    void AddHighLow(const SessionSpan& span, std::span<const Key> keys, std::string_view highSuffix,
                    std::string_view lowSuffix, const std::string& color, double width) {
        // The infinities let the first member set both values. Spans from FindSessions contain at
        // least one member, so no infinity reaches a level.
        double high = -std::numeric_limits<double>::infinity();
        double low = std::numeric_limits<double>::infinity();
        ForMembers(span, keys, [&](const FootprintCandle& c) {
            high = std::max(high, c.High());
            low = std::min(low, c.Low());
        });
        AddLevel(Valhalla::LevelLabel(span.Label, highSuffix), high, span, color, width);
        AddLevel(Valhalla::LevelLabel(span.Label, lowSuffix), low, span, color, width);
    }

    void AddValueArea(const SessionSpan& span, std::span<const Key> keys, const std::string& valueAreaColor,
                      const std::string& pocColor, double width, bool histogram) {
        // Accumulated here and not inside the profile builder, because the histogram needs the
        // volumes per level as well.
        const ProfileData data = Accumulate(span, keys);
        const auto profile = VolumeProfile::BuildSessionProfile(data, profileSettings_);
        // A session without positive volume gets neither lines nor a histogram.
        if (!profile) return;
        const double tickSize = tickSize_;
        AddLevel(Valhalla::LevelLabel(span.Label, "VAL"), market::PriceMath::TicksToPrice(profile->ValTicks, tickSize),
                 span, valueAreaColor, width);
        AddLevel(Valhalla::LevelLabel(span.Label, "VAH"), market::PriceMath::TicksToPrice(profile->VahTicks, tickSize),
                 span, valueAreaColor, width);
        AddLevel(Valhalla::LevelLabel(span.Label, "POC"), market::PriceMath::TicksToPrice(profile->PocTicks, tickSize),
                 span, pocColor, width);
        if (histogram) AddHistogram(span, data, *profile);
    }

    // The histogram alone, of a session whose profile can be built.
    void AddProfileOnly(const SessionSpan& span, std::span<const Key> keys) {
        const ProfileData data = Accumulate(span, keys);
        if (const auto profile = VolumeProfile::BuildSessionProfile(data, profileSettings_))
            AddHistogram(span, data, *profile);
    }

    void AddLiquidityLevels() {
        std::vector<double> highs, lows;
        highs.reserve(candles_.size());
        lows.reserve(candles_.size());
        for (const FootprintCandle& c : candles_) {
            highs.push_back(c.High());
            lows.push_back(c.Low());
        }
        // The two lists were filled in candle order, so a pivot's index also finds its candle
        // below.
        const std::vector<LiquidityPivot> pivots = Liquidity::FindUnsweptPivots(
            highs, lows, settings_.LiquidityPivotBars, settings_.LiquidityLookbackBars);
        std::vector<LiquidityPivot> up, down;
        for (const LiquidityPivot& p : pivots) (p.IsHigh ? up : down).push_back(p);
        // Highs are sorted upwards and lows downwards, so that the cut below keeps those nearest
        // to the latest price: highs 105, 101 and 110 with two per side leave 101 and 105. The
        // stable sort keeps the newer of equal prices in front.
        std::stable_sort(up.begin(), up.end(), [](const auto& a, const auto& b) { return a.Price < b.Price; });
        std::stable_sort(down.begin(), down.end(), [](const auto& a, const auto& b) { return a.Price > b.Price; });
        // A negative count becomes 0 before the conversion, which would otherwise turn it into a
        // huge size.
        const auto perSide = static_cast<std::size_t>(std::max(settings_.LiquidityLevelsPerSide, 0));
        if (up.size() > perSide) up.resize(perSide);
        if (down.size() > perSide) down.resize(perSide);
        const std::string color = ColorOf(settings_.LiquidityColor);
        for (const auto* side : {&up, &down}) {
            for (const LiquidityPivot& p : *side) {
                const double time = candles_[static_cast<std::size_t>(p.Index)].OpenTime();
                std::string label;
                if (settings_.ShowLabels) {
                    const year_month_day date{sys_days{floor<days>(clock_.LocalTime(time)).time_since_epoch()}};
                    label = fmt::format("Liq {} {}", p.IsHigh ? "H" : "L", DayMonth(date));
                }
                builder_.Add(Segment{time, p.Price, lineEnd_, p.Price, color, 1.0, true, std::move(label)});
            }
        }
    }

    Overlay Build() { return builder_.Build(); }

private:
    template <class F>
    void ForMembers(const SessionSpan& span, std::span<const Key> keys, F&& f) const {
        // The key is tested for each candle because a span can enclose others: a week's span, for
        // example, also covers the nights between its sessions, whose key is none.
        for (int i = span.FirstIndex; i <= span.LastIndex; ++i) {
            const auto u = static_cast<std::size_t>(i);
            if (keys[u] == span.Key) f(candles_[u]);
        }
    }

    ProfileData Accumulate(const SessionSpan& span, std::span<const Key> keys) const {
        ProfileAccumulator accumulator;
        ForMembers(span, keys, [&](const FootprintCandle& c) { accumulator.Add(c); });
        return accumulator.Take();
    }

    void AddHistogram(const SessionSpan& span, const ProfileData& data, const SessionProfile& profile) {
        if (!settings_.ShowVolumeProfile) return;
        auto bars = std::make_shared<Histogram::BarMap>();
        // Entries come in ascending tick order, so the hint at the end spares a search per
        // insertion.
        for (const auto& entry : data.Volume) bars->emplace_hint(bars->end(), entry.Tick, entry.Value);
        // The bar length is added because the last candle's time is its opening; the histogram
        // then reaches to its close.
        builder_.Add(Histogram{candles_[static_cast<std::size_t>(span.FirstIndex)].OpenTime(),
                               candles_[static_cast<std::size_t>(span.LastIndex)].OpenTime() + barSeconds_,
                               std::move(bars), profile.ValTicks, profile.VahTicks});
    }

    // A level from the session's first candle to the projection, unless a later candle that may
    // invalidate traded through its price.
    void AddLevel(std::string label, double price, const SessionSpan& span, const std::string& color, double width) {
        // Checking begins after the session's last candle, so its own candles can't remove the
        // level. A mere touch is enough: a level at 100 goes when a candle has its high at 100. A
        // gap that leaps over the price without a candle covering it doesn't remove it.
        if (settings_.InvalidateOnPriceCross) {
            for (std::size_t j = static_cast<std::size_t>(span.LastIndex) + 1; j < candles_.size(); ++j) {
                // Unless the mode is "any_session", candles outside regular hours can't remove a
                // level, not even an overnight one.
                const bool mayInvalidate = anySession_ || rthKeys_[j].has_value();
                if (mayInvalidate && candles_[j].Low() <= price && price <= candles_[j].High()) return;
            }
        }
        if (!settings_.ShowLabels) label.clear();
        builder_.Add(Segment{candles_[static_cast<std::size_t>(span.FirstIndex)].OpenTime(), price, lineEnd_, price,
                             color, width, true, std::move(label)});
    }

    std::span<const FootprintCandle> candles_;
    double tickSize_;
    int barSeconds_;
    // Settings and clock are held by reference and the candles as a view, so all three must
    // outlive the pass.
    const ValhallaSettings& settings_;
    const SessionClock& clock_;
    std::vector<Key> rthKeys_;
    ProfileSettings profileSettings_;
    // One right end for all lines, ahead of the newest candle. Computing it reads the last candle,
    // so a pass needs a list that isn't empty.
    double lineEnd_;
    bool anySession_;
    OverlayBuilder builder_;
};

}  // namespace

Overlay Valhalla::Compute(std::span<const FootprintCandle> candles, double tickSize, int barSeconds,
                          const ValhallaSettings& settings) {
    // This also guards the calls of `back()` further down, which need at least one candle.
    if (candles.size() < 2) return Overlay::Empty();
    const SessionClock clock(settings);
    std::vector<Key> rth;
    rth.reserve(candles.size());
    for (const FootprintCandle& c : candles) rth.push_back(clock.KeyOf(c.OpenTime()));
    // The keys move into the pass, which needs them to invalidate levels; from here on they are
    // read through the reference below and no longer through `rth`.
    Pass pass(candles, tickSize, barSeconds, settings, clock, std::move(rth));
    const std::vector<Key>& rthKeys = pass.RthKeys();

    if (settings.ShowOvernight) {
        // While a regular session runs, its candles have no overnight key, so the night just ended
        // counts as finished and gets the plain "ON" label. Night candles after the last session
        // have no key yet and aren't drawn.
        const std::vector<Key> keys = OvernightKeys(rthKeys);
        for (const SessionSpan& span : FindSessions(keys, settings.OvernightSessionsToLoad, "ON", OvernightLabel))
            pass.AddHighLow(span, keys, "H", "L", ColorOf(settings.OvernightColor), 1.0);
    }
    if (settings.ShowYesterday) {
        const std::string highLow = ColorOf(settings.YesterdayHighLowColor);
        const std::string valueArea = ColorOf(settings.ValueAreaColor);
        const std::string poc = ColorOf(settings.PocColor);
        for (const SessionSpan& span : FindSessions(rthKeys, settings.DailySessionsToLoad, "Y", DailyLabel)) {
            pass.AddHighLow(span, rthKeys, "HOD", "LOD", highLow, settings.LineWidth);
            pass.AddValueArea(span, rthKeys, valueArea, poc, settings.LineWidth, true);
        }
        // The session in progress shows only its profile.
        if (settings.ShowVolumeProfile && rthKeys.back()) {
            // A key on the last candle means that a session is still running; FindSessions has
            // left it out above.
            const Date key = *rthKeys.back();
            // The last candle is the starting value because it holds the key itself: if no earlier
            // one does, the session consists of this candle alone.
            int first = static_cast<int>(rthKeys.size()) - 1;
            for (int i = 0; i < first; ++i)
                if (rthKeys[static_cast<std::size_t>(i)] == key) {
                    first = i;
                    break;
                }
            pass.AddProfileOnly(SessionSpan{key, first, static_cast<int>(rthKeys.size()) - 1, DailyLabel(key)},
                                rthKeys);
        }
    }
    if (settings.ShowWeekly) {
        // Weeks are made up of regular-session candles only; candles without a daily key stay
        // without a weekly one.
        std::vector<Key> weekly;
        weekly.reserve(rthKeys.size());
        for (const Key& k : rthKeys) weekly.push_back(k ? Key(WeeklyKey(*k)) : std::nullopt);
        const std::string highLow = ColorOf(settings.WeeklyHighLowColor);
        const std::string valueArea = ColorOf(settings.WeeklyValueAreaColor);
        const std::string poc = ColorOf(settings.WeeklyPocColor);
        for (const SessionSpan& span : FindSessions(weekly, settings.WeeklySessionsToLoad, "W", WeeklyLabel)) {
            pass.AddHighLow(span, weekly, "HOD", "LOD", highLow, settings.WeeklyLineWidth);
            // Weeks get value-area lines but no histogram.
            pass.AddValueArea(span, weekly, valueArea, poc, settings.WeeklyLineWidth, false);
        }
    }
    if (settings.ShowLiquidity) pass.AddLiquidityLevels();
    return pass.Build();
}

Valhalla::Date Valhalla::WeeklyKey(Date date) noexcept {
    const sys_days day{date};
    // Weekday subtraction yields 0 to 6 days, so a Sunday goes back six days to the Monday before
    // it, not on to the next day.
    return year_month_day{day - (weekday{day} - Monday)};
}

std::vector<Valhalla::Key> Valhalla::OvernightKeys(std::span<const Key> rthKeys) {
    std::vector<Key> keys(rthKeys.size());
    // Walking backwards lets each gap take the date of the session that follows it. The keys none,
    // D1, D1, none, D2, none become D1, none, none, D2, none, none.
    Key following;
    for (std::size_t i = rthKeys.size(); i-- > 0;) {
        if (rthKeys[i])
            following = rthKeys[i];
        else
            keys[i] = following;
    }
    return keys;
}

std::vector<SessionSpan> Valhalla::FindSessions(std::span<const Key> keys, int count, std::string_view latestLabel,
                                                const LabelOf& labelOf) {
    std::vector<SessionSpan> spans;
    if (keys.empty()) return spans;
    // A count of zero or less still loads one session.
    const auto wanted = static_cast<std::size_t>(std::max(count, 1));
    // If the last candle has no key, nothing counts as in progress and the newest session found is
    // already a finished one.
    const Key& inProgress = keys.back();
    // Newest first, so the first span found takes the fixed label and older ones are named by
    // date. The search stops once enough different keys are collected.
    for (std::size_t i = keys.size(); i-- > 0 && spans.size() < wanted;) {
        const Key& k = keys[i];
        if (!k || k == inProgress) continue;
        // A session has many candles with the same key; only the first one met opens a span.
        if (std::any_of(spans.begin(), spans.end(), [&](const SessionSpan& s) { return s.Key == *k; })) continue;
        spans.push_back(SessionSpan{*k, 0, 0, spans.empty() ? std::string(latestLabel) : labelOf(*k)});
    }
    // The indices need a second pass over the whole list, since the search above can stop at a
    // session's last candle. The first match sets the start, and each further match moves the end.
    for (SessionSpan& span : spans) {
        bool seen = false;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] != span.Key) continue;
            if (!seen) span.FirstIndex = static_cast<int>(i);
            span.LastIndex = static_cast<int>(i);
            seen = true;
        }
    }
    return spans;
}

std::string Valhalla::DailyLabel(Date date) { return DayMonth(date); }

std::string Valhalla::WeeklyLabel(Date monday) { return fmt::format("W{}", DayMonth(monday)); }

std::string Valhalla::OvernightLabel(Date date) { return fmt::format("ON {}", DayMonth(date)); }

// A session name in CompactLabels is joined directly to the suffix, any other with a space
// between: unless listed there, "0703" and "POC" give "0703 POC".
std::string Valhalla::LevelLabel(std::string_view sessionLabel, std::string_view suffix) {
    const bool compact = std::find(CompactLabels.begin(), CompactLabels.end(), sessionLabel) != CompactLabels.end();
    return compact ? fmt::format("{}{}", sessionLabel, suffix) : fmt::format("{} {}", sessionLabel, suffix);
}

}  // namespace vc::core::indicators
