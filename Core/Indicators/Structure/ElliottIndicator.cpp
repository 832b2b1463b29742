/*
 * Turns the closed candles into Elliott wave drawings. The closed span goes to the wave analysis,
 * and the resulting groups become line segments and text tags, followed by one badge for the wave
 * in progress. The drawing step is static and depends only on the analysis and the settings, so it
 * can run without an indicator input.
 */
#include "Core/Indicators/Structure/ElliottIndicator.h"

#include <fmt/format.h>

#include "Core/Common/NumberFormat.h"
#include "Core/Indicators/Framework/MarkerKinds.h"
#include "Core/Indicators/Framework/OverlayBuilder.h"
#include "Core/Indicators/Structure/ElliottWaves.h"
#include "Core/Market/PriceBarList.h"

namespace vc::core::indicators {

std::string_view ElliottIndicator::Key() const { return IndicatorKey; }

std::string ElliottIndicator::Describe(const IndicatorSettings& settings) const {
    const auto* s = settings.TryAs<ElliottSettings>();
    // Settings of another type give an empty description instead of an error.
    if (!s) return {};
    return fmt::format("({} ATR)", common::FormatNumber(s->AtrMultiple, "0.#", common::NumberCulture::Spanish));
}

Overlay ElliottIndicator::BuildOverlay(const ElliottAnalysis& analysis, const ElliottSettings& settings) {
    OverlayBuilder builder;
    // An unset colour is passed on as an empty string; the shapes are still added.
    const std::string inProgress = settings.InProgressColor.value_or(std::string());
    for (const ElliottGroup& group : analysis.Groups) {
        const std::string color = group.Kind == ElliottKind::Impulse      ? settings.ImpulseColor.value_or(std::string())
                                  : group.Kind == ElliottKind::Correction ? settings.CorrectionColor.value_or(std::string())
                                                                          : inProgress;
        // Starting at 1 pairs each point with its predecessor: six points give five legs, and a
        // group with one point or none gives no leg.
        for (std::size_t k = 1; k < group.Points.size(); ++k) {
            const ElliottPoint& from = group.Points[k - 1];
            const ElliottPoint& to = group.Points[k];
            // The flag before the last argument is true for every leg of an in-progress group, and
            // in other groups only for a leg ending at a running point.
            builder.Add(Segment{from.Pivot.Time, from.Pivot.Price, to.Pivot.Time, to.Pivot.Price, color,
                                static_cast<double>(settings.LineWidth),
                                group.Kind == ElliottKind::InProgress || to.Running, ""});
        }
        // The unlabelled origin is skipped here, though it still starts the first leg. Highs are
        // offset by -12 pixels and lows by +12, which puts their tags on opposite sides of the
        // pivot.
        for (const ElliottPoint& point : group.Points) {
            if (point.Text.empty()) continue;
            builder.Add(Marker{.Time = point.Pivot.Time,
                               .Price = point.Pivot.Price,
                               .Kind = std::string(MarkerKinds::Tag),
                               .Color = color,
                               .Text = point.Text,
                               .Direction = 1,
                               .Size = 5,
                               .OffsetY = point.Pivot.IsHigh ? -LabelOffsetPixels : LabelOffsetPixels,
                               .MinColumnPitch = 0});
        }
    }
    // Text and pivot are separate optionals, so both must be present before either is
    // dereferenced.
    if (analysis.Status && analysis.StatusPivot)
        builder.Add(Marker{.Time = analysis.StatusPivot->Time,
                           .Price = analysis.StatusPivot->Price,
                           .Kind = std::string(MarkerKinds::Badge),
                           .Color = inProgress,
                           .Text = *analysis.Status,
                           .Direction = analysis.StatusPivot->IsHigh ? 1 : -1,
                           .Size = 5,
                           .OffsetY = 8,
                           .MinColumnPitch = 0});
    return builder.Build();
}

Overlay ElliottIndicator::ComputeClosed(const IndicatorInput& input, const ElliottSettings& settings) const {
    const auto closed = input.Closed().Span();
    // The bar list and the analysis are temporaries that last until BuildOverlay has returned.
    return BuildOverlay(ElliottWaves::Analyse(market::PriceBarList(closed), settings.ShowInProgress, settings.AtrMultiple),
                        settings);
}

}  // namespace vc::core::indicators
