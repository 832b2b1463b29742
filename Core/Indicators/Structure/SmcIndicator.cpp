/*
 * Turns closed candles into the drawing of their market structure. ComputeClosed has Run feed the
 * candles to a fresh engine, then hands the finished engine to BuildOverlay, which only reads it.
 * The engine's results name bars by index, and BuildOverlay translates those indices into open
 * times before anything reaches the builder. No state survives a call, so the same candles and
 * settings are worked through from the start each time.
 */
#include "Core/Indicators/Structure/SmcIndicator.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "Core/Common/Calendar.h"
#include "Core/Common/ColorText.h"
#include "Core/Common/Errors.h"
#include "Core/Common/Numeric.h"
#include "Core/Common/TimeZones.h"
#include "Core/Indicators/Framework/MarkerKinds.h"
#include "Core/Indicators/Framework/OverlayBuilder.h"
#include "Core/Market/Timeframe.h"

namespace vc::core::indicators {

namespace {

std::string ColorOrEmpty(const std::optional<std::string>& color) { return color.value_or(std::string()); }

Marker TextMarker(double time, double price, std::string color, std::string text, std::int32_t direction) {
    return Marker{.Time = time,
                  .Price = price,
                  .Kind = std::string(MarkerKinds::Text),
                  .Color = std::move(color),
                  .Text = std::move(text),
                  .Direction = direction,
                  .Size = 5,
                  .OffsetY = 0,
                  .MinColumnPitch = 0};
}

}  // namespace

std::string_view SmcIndicator::Key() const { return IndicatorKey; }

const common::TimeZone& SmcIndicator::ExchangeZone() { return market::Timeframe::ExchangeTimeZone(); }

// The shift is added to the local wall-clock time, not to the instant, so the day boundary stays
// at the same local hour when daylight saving changes.
std::chrono::year_month_day SmcIndicator::TradingDateOf(double openTime, std::int32_t dayStartsAt,
                                                        const common::TimeZone& zone) {
    using namespace std::chrono;
    // Checked before the conversion, so that an impossible time raises an error and is not turned
    // into some date.
    common::CheckCalendarSeconds(openTime);
    // Rounded to the nearest millisecond, because the product of a fractional second can land just
    // below the whole value and truncation would lose one.
    const std::int64_t ms = common::SaturateToInt64(std::nearbyint(openTime * 1000));
    const local_time<milliseconds> local = zone.ToLocal(sys_time<milliseconds>{milliseconds{ms}});
    // With 18 the shift is 6 hours: 17:59 becomes 23:59 of the same date and 18:00 becomes 00:00
    // of the next. The outer remainder turns the 24 of a midnight start into 0.
    const std::int64_t shift = (24 - static_cast<std::int64_t>(dayStartsAt)) % 24;
    return year_month_day{floor<days>(local + hours{shift})};
}

std::chrono::year_month_day SmcIndicator::TradingDateOf(double openTime, std::int32_t dayStartsAt) {
    return TradingDateOf(openTime, dayStartsAt, ExchangeZone());
}

// An unset choice equals neither literal and so ends in the last line, as "bos" does.
bool SmcIndicator::Wanted(bool isChoch, const std::optional<std::string>& show) {
    if (show == "all") return true;
    if (show == "choch") return isChoch;
    return !isChoch;
}

std::string SmcIndicator::WithAlpha(std::string_view color, int alpha) {
    if (auto parsed = common::ColorText::WithAlpha(color, alpha, common::ColorText::HexCase::Lower)) return *parsed;
    // Without this check the unsigned subtraction below would wrap for a short string.
    if (color.size() < 6)
        throw common::ArgumentOutOfRangeError(fmt::format("El color \"{}\" no es un color válido.", color));
    // An alpha of 40 gives the digits 28, so a colour ending in 089981 becomes #28089981.
    return fmt::format("#{:02x}{}", static_cast<unsigned>(std::clamp(alpha, 0, 255)), color.substr(color.size() - 6));
}

// The zone is looked up once for the whole loop. Candles must come oldest first, since the engine
// reads them as a time series.
SmcEngine SmcIndicator::Run(std::span<const market::FootprintCandle> closed, const SmcSettings& settings) {
    SmcEngine engine(settings.SwingLength, settings.EqualLength, settings.EqualThreshold, settings.ConfluenceFilter);
    const common::TimeZone& zone = ExchangeZone();
    for (const market::FootprintCandle& c : closed)
        engine.Process(SmcBar{c.OpenTime(), c.Open(), c.High(), c.Low(), c.Close(),
                              TradingDateOf(c.OpenTime(), settings.DayStartsAt, zone)});
    return engine;
}

Overlay SmcIndicator::ComputeClosed(const IndicatorInput& input, const SmcSettings& settings) const {
    const auto closed = input.Closed().Span();
    // Must come before closed.back(), which is undefined on an empty span.
    if (closed.empty()) return Overlay::Empty();
    return BuildOverlay(Run(closed, settings), settings, closed.back().OpenTime(), input.Timeframe().Seconds);
}

Overlay SmcIndicator::BuildOverlay(const SmcEngine& engine, const SmcSettings& settings, double lastTime,
                                   double barSeconds) {
    const std::vector<SmcBar>& bars = engine.Bars();
    if (bars.empty()) return Overlay::Empty();
    // The index is not checked, so it has to come from this same engine. It is 64 bits wide to
    // take the midpoint computed below.
    const auto T = [&bars](std::int64_t i) { return bars[static_cast<std::size_t>(i)].OpenTime; };
    // The right edge of the last bar: an open time of 1000 with 60-second bars gives 1060.
    const double end = lastTime + barSeconds;
    const std::string bull = ColorOrEmpty(settings.BullishColor);
    const std::string bear = ColorOrEmpty(settings.BearishColor);
    OverlayBuilder builder;

    for (const StructureBreak& br : engine.StructureBreaks()) {
        const bool drawn = br.IsInternal ? settings.ShowInternal && Wanted(br.IsChoch, settings.InternalShow)
                                         : settings.ShowSwing && Wanted(br.IsChoch, settings.SwingShow);
        if (!drawn) continue;
        const std::string& color = br.IsBullish ? bull : bear;
        builder.Add(Segment{T(br.PivotBar), br.Level, T(br.BreakBar), br.Level, color, br.IsInternal ? 1.0 : 2.0,
                            br.IsInternal, ""});
        // The label sits on the bar halfway between pivot and break: 10 and 17 give 13. One
        // operand is widened first so that the sum cannot overflow 32 bits.
        builder.Add(TextMarker(T((static_cast<std::int64_t>(br.PivotBar) + br.BreakBar) / 2), br.Level, color,
                               std::string(br.Tag()), br.IsBullish ? 1 : -1));
    }

    if (settings.ShowSwing && settings.ShowSwingPoints)
        for (const SwingPoint& p : engine.SwingPoints())
            builder.Add(TextMarker(T(p.Bar), p.Price, p.IsHigh ? bear : bull, p.Text, p.IsHigh ? 1 : -1));

    if (settings.ShowEqual)
        for (const EqualLevel& e : engine.EqualLevels()) {
            // Highs take the bearish colour and lows the bullish one, as for the swing points,
            // whereas a break is coloured by its own direction.
            const std::string& color = e.IsHigh ? bear : bull;
            builder.Add(Segment{T(e.FirstBar), e.FirstPrice, T(e.SecondBar), e.SecondPrice, color, 1.0, true, ""});
            builder.Add(TextMarker(T(e.LabelBar), e.SecondPrice, color, e.IsHigh ? "EQH" : "EQL", e.IsHigh ? 1 : -1));
        }

    const std::optional<double> top = engine.TrailingTop();
    const std::optional<double> bottom = engine.TrailingBottom();
    // Both extremes are needed, so nothing is drawn while either one is still unset.
    if (settings.ShowStrongWeak && top && bottom) {
        // A high is strong only in a bearish swing trend and a low only in a bullish one. Before
        // the first swing break the trend is 0 and both are labelled weak.
        builder.Add(Segment{T(engine.TrailingTopBar()), *top, end, *top, bear, 1.0, false,
                            engine.SwingTrend() == SmcEngine::Bearish ? "Strong High" : "Weak High"});
        builder.Add(Segment{T(engine.TrailingBottomBar()), *bottom, end, *bottom, bull, 1.0, false,
                            engine.SwingTrend() == SmcEngine::Bullish ? "Strong Low" : "Weak Low"});
    }

    struct PeriodLine {
        bool Shown;
        std::string_view Name;
        const char* HighLabel;
        const char* LowLabel;
        // A reference into the settings, valid because the array does not outlive this call.
        const std::optional<std::string>& Color;
    };
    // The names must be ones PreviousPeriod knows, as any other raises an error.
    const PeriodLine periods[] = {{settings.ShowDaily, "day", "PDH", "PDL", settings.DailyColor},
                                  {settings.ShowWeekly, "week", "PWH", "PWL", settings.WeeklyColor},
                                  {settings.ShowMonthly, "month", "PMH", "PML", settings.MonthlyColor}};
    for (const PeriodLine& p : periods) {
        if (!p.Shown) continue;
        const std::optional<PeriodLevels> levels = engine.PreviousPeriod(p.Name);
        if (!levels) continue;
        const std::string color = ColorOrEmpty(p.Color);
        builder.Add(Segment{T(levels->HighBar), levels->High, end, levels->High, color, 1.0, true, p.HighLabel});
        builder.Add(Segment{T(levels->LowBar), levels->Low, end, levels->Low, color, 1.0, true, p.LowLabel});
    }

    if (settings.ShowZones && top && bottom) {
        const double t = *top, b = *bottom;
        // The anchor is held to the last bar; the early return for an empty list keeps that index
        // from being -1.
        const double start = T(std::min<std::int64_t>(engine.TrailingAnchorBar(), static_cast<std::int64_t>(bars.size()) - 1));
        const std::string equilibrium = ColorOrEmpty(settings.EquilibriumColor);
        // The three zones cover the top 5%, middle 5% and bottom 5% of the trailing range. With a
        // top of 200 and a bottom of 100 they are 195 to 200, 147.5 to 152.5 and 100 to 105.
        builder.Add(Zone{start, std::nullopt, 0.95 * t + 0.05 * b, t, WithAlpha(bear, 40), bear, "Premium"});
        builder.Add(Zone{start, std::nullopt, 0.525 * b + 0.475 * t, 0.525 * t + 0.475 * b, WithAlpha(equilibrium, 40),
                         equilibrium, "Equilibrium"});
        builder.Add(Zone{start, std::nullopt, b, 0.95 * b + 0.05 * t, WithAlpha(bull, 40), bull, "Discount"});
    }
    return builder.Build();
}

}  // namespace vc::core::indicators
