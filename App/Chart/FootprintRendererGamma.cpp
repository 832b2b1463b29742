// Gamma levels on the chart: the strike profile, one labelled line per level at its futures
// price, and the information box with the regime, the flip detail and the status line.

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "App/Chart/FootprintRenderer.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Gamma/GammaCalculation.h"
#include "Core/Gamma/GammaLevelsSettings.h"
#include "Core/Gamma/GammaSnapshots.h"
#include "Core/Market/PriceMath.h"

namespace vc::app::chart {

using core::gamma::GammaBasis;
using core::gamma::GammaLevelsSettings;
using core::gamma::GammaSnapshots;
using core::gamma::StrikeExposure;
using core::market::PriceMath;
using core::rendering::FootprintLayout;

namespace {

// The leading byte is the alpha: 0xAA is 170 of 255, so candles remain faintly visible behind the
// labels.
constexpr QRgb LabelBackground = 0xAA121212;
constexpr QRgb NeutralAccent = 0xFF9E9E9E;
constexpr QRgb PositiveColour = 0xFF4CAF50;
constexpr QRgb NegativeColour = 0xFFE53935;
constexpr QRgb DetailColour = 0xFFDCDCDC;
constexpr QRgb WarningColour = 0xFFFF6A3D;
constexpr QRgb ProfileAxisColour = 0x5AA0A0A0;
constexpr QRgb CallBarColour = 0xFF26A69A;
constexpr QRgb PutBarColour = 0xFFEF5350;

// These values index gammaFonts_, and a slot keeps the first font made for it. A text with another
// size or weight needs a slot of its own.
enum GammaFontSlot { LevelLabelFont = 0, RegimeFont = 1, DetailFont = 2, StatusFont = 3 };

// An absent setting matches no text, so the profile then falls back to the full list of strikes
// and to net exposure.
bool Is(const std::optional<std::string>& value, std::string_view text) { return value && *value == text; }

bool OnScreen(std::int64_t ticks, const FootprintLayout& layout) {
    return ticks >= layout.LowestTicks && ticks <= layout.HighestTicks;
}

double LineSpacing(const ChartFont& font) { return font.Ascent() + font.Descent(); }

double CallSide(const StrikeExposure& r) { return r.CallGex; }
double PutSide(const StrikeExposure& r) { return r.PutGex; }
// In net mode a strike has a bar on one side at most: call 30 and put 50 give 0 here and 20 on the
// put side. Equal exposures give zero on both.
double NetCallSide(const StrikeExposure& r) { return std::max(r.CallGex - r.PutGex, 0.0); }
double NetPutSide(const StrikeExposure& r) { return std::max(r.PutGex - r.CallGex, 0.0); }

}  // namespace

// Creates the font at the first request for a slot and returns that same one afterwards, whatever
// weight and size later calls pass. If no valid bold face is loaded, the regular one stands in.
const ChartFont& FootprintRenderer::GammaFont(int slot, bool bold, double size) {
    auto& font = gammaFonts_[static_cast<std::size_t>(slot)];
    if (!font) font = std::make_unique<ChartFont>(bold && bold_.isValid() ? bold_ : regular_, size);
    return *font;
}

// References and pointers handed out by GammaFont end here. The lines stored in plan_.Gamma hold
// such pointers, so this must not run between PlaceGamma and the DrawGammaInfoBox that paints
// them.
void FootprintRenderer::DisposeGammaFonts() {
    for (auto& font : gammaFonts_) font.reset();
}

// Picks the unit from the size without its sign, so 2300000 becomes +2.3M and -45000 becomes -45K.
// Zero counts as positive and gives +0.
std::string FootprintRenderer::CompactDollars(double value) {
    const std::string sign = value < 0 ? "-" : "+";
    const double a = std::abs(value);
    if (a >= 1e9) return sign + core::common::FormatNumber(a / 1e9, "0.0") + "B";
    if (a >= 1e6) return sign + core::common::FormatNumber(a / 1e6, "0.0") + "M";
    if (a >= 1e3) return sign + core::common::FormatNumber(a / 1e3, "0") + "K";
    return sign + core::common::FormatNumber(a, "0");
}

// Takes up to count strikes from each side and merges them, so the set can hold twice that many,
// or fewer when a strike ranks on both sides. Rows at zero or below on a side do not compete
// there, and ties keep the order of the rows.
std::set<double> FootprintRenderer::LargestStrikesPerSide(const std::vector<StrikeExposure>& rows, int count,
                                                          double (*sideA)(const StrikeExposure&),
                                                          double (*sideB)(const StrikeExposure&)) {
    std::set<double> strikes;
    for (auto side : {sideA, sideB}) {
        std::vector<const StrikeExposure*> positive;
        for (const StrikeExposure& r : rows)
            if (side(r) > 0) positive.push_back(&r);
        std::stable_sort(positive.begin(), positive.end(),
                         [side](const StrikeExposure* a, const StrikeExposure* b) { return side(*a) > side(*b); });
        // A negative count must be raised to zero before the cast, since as an unsigned number it
        // would become huge and select every row.
        for (std::size_t i = 0; i < positive.size() && i < static_cast<std::size_t>(std::max(count, 0)); ++i)
            strikes.insert(positive[i]->Strike);
    }
    return strikes;
}

// Depends on PlaceGamma having run for this frame: the basis and the box both come from plan_, and
// without a basis nothing is drawn. The profile goes first, the level lines above it and the
// information box over both.
void FootprintRenderer::DrawGamma(QPainter& canvas, const core::chart::ChartSnapshot&,
                                  const std::optional<core::rendering::GammaOverlay>& overlay, const FootprintLayout& layout) {
    if (!overlay || !plan_.GammaBasis) return;
    const GammaBasis& basis = *plan_.GammaBasis;
    const GammaLevelsSettings& settings = overlay->Settings;
    if (overlay->Snapshot) {
        const core::gamma::GammaSnapshot& gamma = *overlay->Snapshot;
        if (settings.ShowStrikeProfile) DrawGammaStrikeProfile(canvas, gamma, settings, basis.Points, layout);
        std::vector<core::gamma::GammaLine> lines = GammaSnapshots::Lines(gamma, settings);
        std::vector<std::pair<double, const core::gamma::GammaLine*>> ordered;
        ordered.reserve(lines.size());
        // The pairs point into lines, so that vector must stay alive and unchanged until the loop
        // below has ended.
        for (const auto& line : lines)
            ordered.emplace_back(GammaSnapshots::RoundToTick(line.IndexLevel + basis.Points, layout.TickSize), &line);
        // Highest price first means top to bottom on screen. DrawGammaLevel relies on this order,
        // because it avoids overlaps by pushing a label down below the previous one.
        std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        double previousLabelBottom = 0;
        for (const auto& [price, line] : ordered)
            previousLabelBottom = DrawGammaLevel(canvas, settings, line->Label, ColorOf(line->Color), line->IndexLevel,
                                                 basis.Points, previousLabelBottom, layout);
    }
    if (plan_.Gamma) DrawGammaInfoBox(canvas, *plan_.Gamma);
}

double FootprintRenderer::DrawGammaLevel(QPainter& canvas, const GammaLevelsSettings& settings, std::string_view label,
                                         const QColor& colour, double indexLevel, double basisPoints,
                                         double previousLabelBottom, const FootprintLayout& layout) {
    const double price = GammaSnapshots::RoundToTick(indexLevel + basisPoints, layout.TickSize);
    // Tested before the conversion to ticks, which needs a finite number. A level that is skipped
    // hands back the bottom it was given, so it takes no room from the labels that follow.
    if (!std::isfinite(price)) return previousLabelBottom;
    const std::int64_t ticks = PriceMath::PriceToTicks(price, layout.TickSize);
    if (!OnScreen(ticks, layout)) return previousLabelBottom;
    const double y = layout.PriceToTop(price) + layout.RowHeight * 0.5;
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(colour);
    pen.setWidthF(std::max(1, settings.LineWidth));
    // Qt's default square cap would carry the line half its width past both ends, and so into the
    // price axis.
    pen.setCapStyle(Qt::FlatCap);
    canvas.setPen(pen);
    canvas.drawLine(QPointF(0, y), QPointF(layout.AxisLeft, y));

    const std::string text = std::string(label) + " " + core::common::FormatNumber(indexLevel, "0") + " → " +
                             core::common::FormatNumber(price, "0.00");
    const ChartFont& font = GammaFont(LevelLabelFont, true, 11);
    const double h = LineSpacing(font);
    // The label wants to sit just above its line, but not above the end of the previous one. With
    // h = 14, a line at 100 gets a label from 83 to 99 and returns 100. A line at 105 would start
    // at 88, is moved to 100 and ends at 116, below its own line.
    const double top = std::max(previousLabelBottom, y - h - 3);
    const double right = layout.AxisLeft - 12;
    const double left = right - (font.Width(text) + 8);
    const double bottom = top + h + 2;
    canvas.fillRect(QRectF(QPointF(left, top), QPointF(right, bottom)), QColor::fromRgba(LabelBackground));
    canvas.setPen(colour);
    font.Draw(canvas, text, left + 4, bottom - font.Descent() - 1);
    canvas.restore();
    return bottom + 1;
}

void FootprintRenderer::DrawGammaStrikeProfile(QPainter& canvas, const core::gamma::GammaSnapshot& snapshot,
                                               const GammaLevelsSettings& settings, double basisPoints,
                                               const FootprintLayout& layout) {
    const std::vector<StrikeExposure>& rows =
        Is(settings.StrikeProfileExpiry, GammaLevelsSettings::ZeroDteProfile) ? snapshot.ZeroDteStrikes : snapshot.Levels.Strikes;
    if (rows.empty()) return;
    const bool split = Is(settings.StrikeProfileMode, GammaLevelsSettings::SplitProfileMode);
    // The scale comes from all rows, including those outside the visible prices, so scrolling up
    // or down does not change the bar lengths. If no row has a positive magnitude there is nothing
    // to divide by, and the profile is left out.
    double maxMagnitude = 0;
    for (const StrikeExposure& r : rows)
        maxMagnitude = std::max(maxMagnitude, split ? std::max(r.CallGex, r.PutGex) : std::abs(r.CallGex - r.PutGex));
    if (!(maxMagnitude > 0)) return;

    // The percentage covers both sides together, so each gets half: 30 percent of a plot 1000 wide
    // gives bars of up to 150. The axis is then placed so that the longest possible call bar ends
    // 2 pixels before the price axis.
    const double maxLength = settings.StrikeProfileWidthPercent * layout.AxisLeft / 200;
    const double axisX = layout.AxisLeft - 2 - maxLength;
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, false);
    canvas.setPen(QColor::fromRgba(ProfileAxisColour));
    canvas.drawLine(QPointF(axisX, 0), QPointF(axisX, layout.PlotHeight));
    // Turns the width of a strike bucket into pixels by way of rows: 5 points at a tick of 0.25
    // are 20 rows, at 2 pixels each 40, and at 50 percent the bar is 20 thick. Three pixels is the
    // minimum, and also the value when there is no tick size.
    const double thickness = std::max(3.0, layout.TickSize > 0 ? snapshot.Underlying.BucketPoints / layout.TickSize *
                                                                     layout.RowHeight *
                                                                     settings.StrikeProfileThicknessPercent / 100
                                                               : 3.0);
    const std::set<double> labelled =
        split ? LargestStrikesPerSide(rows, settings.StrikeProfileLabelsPerSide, CallSide, PutSide)
              : LargestStrikesPerSide(rows, settings.StrikeProfileLabelsPerSide, NetCallSide, NetPutSide);
    const ChartFont& font = GammaFont(DetailFont, false, 11);
    for (const StrikeExposure& r : rows) {
        const double price = GammaSnapshots::RoundToTick(r.Strike + basisPoints, layout.TickSize);
        if (!std::isfinite(price)) continue;
        const std::int64_t ticks = PriceMath::PriceToTicks(price, layout.TickSize);
        if (!OnScreen(ticks, layout)) continue;
        const double y = layout.TicksToTop(static_cast<std::int32_t>(ticks)) + layout.RowHeight * 0.5;
        // Split mode passes both gross exposures, so a strike can have a bar on each side; net
        // mode passes the surplus to one side and zero to the other.
        const double call = split ? r.CallGex : NetCallSide(r);
        const double put = split ? r.PutGex : NetPutSide(r);
        const bool isLabelled = labelled.count(r.Strike) > 0;
        DrawGammaProfileBar(canvas, true, font, isLabelled && call > 0, axisX, y, thickness, call / maxMagnitude * maxLength,
                            call);
        DrawGammaProfileBar(canvas, false, font, isLabelled && put > 0, axisX, y, thickness, put / maxMagnitude * maxLength,
                            put);
    }
    canvas.restore();
}

void FootprintRenderer::DrawGammaProfileBar(QPainter& canvas, bool rightSide, const ChartFont& font, bool showLabel,
                                            double axisX, double y, double thickness, double length, double value) {
    // Written as a negation so that a NaN length is turned away as well. A bar shorter than a
    // pixel also loses its label, even if its strike was among the chosen ones.
    if (!(length >= 1)) return;
    const double half = thickness * 0.5;
    const QRectF bar = rightSide ? QRectF(QPointF(axisX, y - half), QPointF(axisX + length, y + half))
                                 : QRectF(QPointF(axisX - length, y - half), QPointF(axisX, y + half));
    QColor colour = QColor::fromRgba(rightSide ? CallBarColour : PutBarColour);
    const QColor opaque = colour;
    colour.setAlpha(200);
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, true);
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(colour);
    // Radii beyond the bar's half sides shrink to them (a pill, not an ellipse).
    const double radius = std::min({half * half, bar.width() / 2, bar.height() / 2});
    canvas.drawRoundedRect(bar, radius, radius);
    canvas.restore();
    if (!showLabel) return;
    // Put exposure arrives as a positive number and is negated for the text, so a put of 3000000
    // reads -3.0M.
    const std::string text = CompactDollars(rightSide ? value : -value);
    // Centres the text on the bar: with an ascent of 10, a descent of 4 and y at 100, the baseline
    // falls at 103.
    const double baseline = y - (font.Ascent() + font.Descent()) * 0.5 + font.Ascent();
    canvas.setPen(opaque);
    if (rightSide)
        font.Draw(canvas, text, bar.right() + 4, baseline);
    else
        font.Draw(canvas, text, bar.left() - 4, baseline, ChartFont::Align::Right);
}

// Works out the basis and the information box before painting and leaves them in plan_ for
// DrawGamma. Doing the measuring here lets the box claim its space in labels_ ahead of the labels
// that must avoid it.
void FootprintRenderer::PlaceGamma(const core::chart::ChartSnapshot& snapshot,
                                   const std::optional<core::rendering::GammaOverlay>& overlay, const FootprintLayout& layout) {
    if (!overlay) return;
    // One instant, cut to whole seconds, serves both the basis and the status text, so the two
    // cannot disagree about the time.
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    const GammaLevelsSettings& settings = overlay->Settings;
    GammaBasis basis;
    if (overlay->Snapshot)
        basis = GammaSnapshots::ResolveBasis(settings, overlay->Snapshot->Underlying, overlay->Snapshot->Levels.Spot, now);
    // Stored before the next return because the lines and the profile need it even when the box is
    // switched off. Without a snapshot it is a default basis, which still lets DrawGamma reach a
    // box that has just the status line.
    plan_.GammaBasis = basis;
    if (!settings.ShowRegime && !settings.ShowStatus) return;

    GammaInfo info{{}, {}, NeutralAccent};
    std::vector<GammaInfoLine>& lines = info.Lines;
    if (settings.ShowRegime && overlay->Snapshot && !overlay->Snapshot->Underlying.DoradeOnlySymbol && snapshot.LastPrice) {
        // The reverse of the step that places the levels: they add the basis to reach futures
        // prices, and here it is subtracted. A last price of 5020 with a basis of 20 is compared
        // with the levels as 5000.
        const double indexPrice = *snapshot.LastPrice - basis.Points;
        const auto regime = core::gamma::GammaCalculation::ClassifyRegime(overlay->Snapshot->Levels, indexPrice);
        const ChartFont& bold13 = GammaFont(RegimeFont, true, 13);
        if (regime == core::gamma::GammaRegime::Positive)
            lines.push_back({"GAMMA POSITIVA · sticky", &bold13, PositiveColour});
        else if (regime == core::gamma::GammaRegime::Negative)
            lines.push_back({"GAMMA NEGATIVA · volatile", &bold13, NegativeColour});
        else
            lines.push_back({"GAMMA SIN DETERMINAR", &bold13, NeutralAccent});
        // Must be read while the headline is still the last line; after the next push_back it
        // would pick up the detail colour. With the status line alone, the border keeps the
        // neutral accent.
        info.Accent = lines.back().Colour;
        lines.push_back({GammaSnapshots::FlipDetail(*overlay->Snapshot, indexPrice, basis.Points, layout.TickSize),
                         &GammaFont(DetailFont, false, 11), DetailColour});
    }
    if (settings.ShowStatus) {
        const auto status = GammaSnapshots::StatusText(overlay->Snapshot.get(), overlay->Error, settings, basis, now);
        lines.push_back({status.Text, &GammaFont(StatusFont, false, 10), status.IsWarning ? WarningColour : DetailColour});
    }
    // The list is empty when the status is off and the regime lacks a snapshot or a last price.
    // Leaving here also protects the size() - 1 below, which would wrap around at zero.
    if (lines.empty()) return;
    // Seven pixels of margin above and below, plus 2 between lines: three lines of 17, 14 and 13
    // give 14 + 4 + 44 = 62.
    double w = 0, h = 14 + 2.0 * static_cast<double>(lines.size() - 1);
    for (const GammaInfoLine& line : lines) {
        w = std::max(w, line.Font->Width(line.Text));
        h += LineSpacing(*line.Font);
    }
    w += 14;
    const double top = std::max(0.0, layout.PlotHeight - h - 10);
    // Limits the width so that the box keeps clear of the price axis: with the axis at 400, a text
    // that needs 450 gets a box 380 wide. The 10 added here is the left margin and is taken off
    // again on the next line.
    const double right = std::min(w, layout.AxisLeft - 20) + 10;
    info.Box = {10, top, right - 10, h};
    // A text of the plot: the labels painted later and the candle-range statistics keep off it.
    labels_.Add(core::rendering::FrameLabels::Kind::Plot, info.Box, lines.front().Text);
    plan_.Gamma = std::move(info);
}

void FootprintRenderer::DrawGammaInfoBox(QPainter& canvas, const GammaInfo& info) {
    const QRectF box(info.Box.X, info.Box.Y, info.Box.Width, info.Box.Height);
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, false);
    canvas.fillRect(box, QColor::fromRgba(LabelBackground));
    QPen border(QColor::fromRgba(info.Accent));
    border.setWidthF(2);
    canvas.setPen(border);
    canvas.setBrush(Qt::NoBrush);
    canvas.drawRect(box);
    // The 7 here, the 2 between lines and the text's left edge at 17 repeat the margins PlaceGamma
    // used to size the box: 10 for its left side plus 7 inside. Changing them in one place alone
    // would push the text out of its frame.
    double cursor = info.Box.Y + 7;
    for (const GammaInfoLine& line : info.Lines) {
        canvas.setPen(QColor::fromRgba(line.Colour));
        line.Font->Draw(canvas, line.Text, 17, cursor + line.Font->Ascent());
        cursor += LineSpacing(*line.Font) + 2;
    }
    canvas.restore();
}

}  // namespace vc::app::chart
