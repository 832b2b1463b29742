/*
 * Draws significant breakouts with their levels, gap boxes and structure labels. ComputeClosed
 * replays the closed candles through a breakout engine and a structure classifier, optionally
 * filtered by trend, and collects the events that have not expired. It then reads the boxes, lines
 * and levels the engine holds after the last candle and adds them to the overlay, followed by the
 * event markers. Engine and classifier are local, so each call starts from the first candle.
 */
#include "Core/Indicators/Structure/KeyCandleIndicator.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "Core/Analysis/TrendHistory.h"
#include "Core/Common/ColorText.h"
#include "Core/Common/Numeric.h"
#include "Core/Indicators/Framework/MarkerKinds.h"
#include "Core/Indicators/Framework/OverlayBuilder.h"
#include "Core/Indicators/Structure/BreakoutStructureClassifier.h"
#include "Core/Indicators/Structure/CheckedIndex.h"
#include "Core/Indicators/Structure/SignificantBreakoutEngine.h"
#include "Core/Market/PriceBarList.h"

namespace vc::core::indicators {

using market::FootprintCandle;

std::string_view KeyCandleIndicator::Key() const { return IndicatorKey; }

// Replaces the colour's alpha. Text that the parser rejects is patched by hand: leading # signs
// go, the first two of eight characters are taken as the old alpha, and the new one is put in
// front. On that path an empty colour with alpha 51 gives "#33".
std::string KeyCandleIndicator::WithAlpha(std::string_view color, int alpha) {
    if (auto parsed = common::ColorText::WithAlpha(color, alpha, common::ColorText::HexCase::Upper)) return *parsed;
    while (!color.empty() && color.front() == '#') color.remove_prefix(1);
    if (color.size() == 8) color.remove_prefix(2);
    return fmt::format("#{:02X}{}", static_cast<unsigned>(std::clamp(alpha, 0, 255)), color);
}

Overlay KeyCandleIndicator::ComputeClosed(const IndicatorInput& input, const KeyCandleSettings& settings) const {
    const std::span<const FootprintCandle> closed = input.Closed().Span();
    if (closed.size() < 3) return Overlay::Empty();

    SignificantBreakoutEngine engine;
    engine.PivotLeftBars = settings.PivotLeftBars;
    engine.PivotRightBars = settings.PivotRightBars;
    engine.MaxActiveLevels = settings.MaxActiveLevels;
    engine.BreakoutStrengthMultiplier = settings.BreakoutStrengthMultiplier;
    engine.FvgBoxExtendBars = settings.FvgBoxExtendBars;
    engine.MaxLevelAgeBars = settings.MaxLevelAgeBars;
    BreakoutStructureClassifier classifier(settings.StructureReactionAtr);

    // Declared outside the branch because the filter holds a reference to it and is called
    // throughout the replay below.
    std::optional<analysis::TrendHistory> trend;
    SignificantBreakoutEngine::Filter filter;
    if (settings.OnlyWithTrend) {
        trend.emplace(input.Timeframe());
        // The history takes in all closed candles before the replay starts; the filter then asks
        // about single bars.
        trend->Update(market::PriceBarList(closed), static_cast<std::int32_t>(closed.size()));
        filter = [&trend](std::int32_t bar, bool bullish) { return trend->Agrees(bar, bullish ? 1 : -1); };
    }

    std::vector<std::pair<BreakoutEvent, BreakoutStructureKind>> kept;
    for (std::size_t i = 0; i < closed.size(); ++i) {
        // The classifier must have seen candle i before it judges the events reported for that
        // candle.
        classifier.Feed(closed[i]);
        for (BreakoutEvent& event : engine.ProcessClosedBar(static_cast<std::int32_t>(i), closed, filter))
            if (!event.IsExpired) {
                // Classified before the move, since the event is read here; the candle before i
                // must exist.
                const BreakoutStructureKind kind = classifier.Classify(event, closed[i - 1]);
                kept.emplace_back(std::move(event), kind);
            }
    }

    const auto last = static_cast<std::int64_t>(closed.size()) - 1;
    const double seconds = input.Timeframe().Seconds;
    // Open time of the newest input candle, to which levels not yet crossed are drawn.
    const double formingTime = input.Candles().back().OpenTime();
    const auto timeOf = [&](std::int64_t bar) {
        if (bar <= last) return CheckedAt(closed, bar).OpenTime();
        // Bars after the last closed one get a time at the timeframe's spacing: from 1000 with
        // 60-second candles, last + 3 gives 1180.
        return closed.back().OpenTime() + static_cast<double>(bar - last) * seconds;
    };
    const std::string resistance = settings.ResistanceColor.value_or(std::string());
    const std::string support = settings.SupportColor.value_or(std::string());
    const std::string expired = settings.ExpiredColor.value_or(std::string());
    // The explicit return type hands back a reference to the strings above instead of a copy.
    const auto byType = [&](BreakoutLevelType type) -> const std::string& {
        return type == BreakoutLevelType::Resistance ? resistance : support;
    };
    // Converts percent transparency to alpha: 80 gives 255 * 20 / 100 = 51.
    const int alpha = common::SaturateToInt32(
        common::RoundHalfEven(255.0 * (100.0 - settings.BoxBackgroundTransparency) / 100.0));

    OverlayBuilder builder;
    for (const FvgBox& box : engine.FvgBoxes()) {
        const std::string& color = box.IsExpired ? expired : byType(box.Type);
        // The edges are sorted, so either order of Top and Bottom works. Only the fill takes the
        // alpha; the border keeps the plain colour.
        builder.Add(Zone{timeOf(box.StartBar), timeOf(box.EndBar), std::min(box.Top, box.Bottom),
                         std::max(box.Top, box.Bottom), WithAlpha(color, alpha), color, ""});
    }
    for (const BreakoutLine& line : engine.ResolvedLines())
        builder.Add(Segment{timeOf(line.PivotBar), line.Price, timeOf(line.EndBar), line.Price,
                            line.IsExpired ? expired : byType(line.Type), 2.0, false, ""});
    // Without a crossing bar the segment shrinks to the pivot itself.
    for (const auto& level : engine.CrossedLevelsWithoutSignal())
        builder.Add(Segment{timeOf(level->PivotBar), level->Price, timeOf(level->CrossedAtBar.value_or(level->PivotBar)),
                            level->Price, byType(level->Type), 2.0, true, ""});
    for (const auto& level : engine.ActiveLevels())
        builder.Add(Segment{timeOf(level->PivotBar), level->Price,
                            level->CrossedAtBar ? timeOf(*level->CrossedAtBar) : formingTime, level->Price,
                            byType(level->Type), 2.0, true, ""});

    const double tick = input.TickSize();
    for (const auto& [event, kind] : kept) {
        const FootprintCandle& candle = CheckedAt(closed, event.ConfirmBar);
        const bool bullish = event.IsBullish();
        // Bullish events take the resistance colour and bearish ones the support colour.
        const std::string& own = bullish ? resistance : support;
        // The arrow stands off the candle by a number of ticks, below the low when bullish and
        // above the high when bearish.
        builder.Add(Marker{.Time = candle.OpenTime(),
                           .Price = bullish ? candle.Low() - ArrowTickDistance * tick
                                            : candle.High() + ArrowTickDistance * tick,
                           .Kind = std::string(MarkerKinds::Arrow),
                           .Color = own,
                           .Text = "",
                           .Direction = bullish ? 1 : -1,
                           .Size = ArrowSize,
                           .OffsetY = 0,
                           .MinColumnPitch = 0});
        if (!settings.ShowStructureLabels) continue;
        std::string text, color;
        // Minor breaks and events without structure share the expired colour, which sets them
        // apart from structural ones.
        switch (kind) {
            case BreakoutStructureKind::StructuralBos: text = "BOS", color = own; break;
            case BreakoutStructureKind::MinorPivotBreak: text = "pivot", color = expired; break;
            case BreakoutStructureKind::Choch: text = "CHoCH", color = std::string(ChochColor); break;
            case BreakoutStructureKind::NoStructure: text = "S/E", color = expired; break;
        }
        // The tag is anchored at the candle's extreme itself and moved by OffsetY, whose sign
        // follows the direction.
        builder.Add(Marker{.Time = candle.OpenTime(),
                           .Price = bullish ? candle.Low() : candle.High(),
                           .Kind = std::string(MarkerKinds::Tag),
                           .Color = std::move(color),
                           .Text = std::move(text),
                           .Direction = 1,
                           .Size = 5,
                           .OffsetY = bullish ? LabelOffsetPixels : -LabelOffsetPixels,
                           .MinColumnPitch = 0});
    }
    return builder.Build();
}

}  // namespace vc::core::indicators
