/*
 * Paints a chart frame from a snapshot and its layout. Render first resets the per-frame state and
 * lets the texts claim their places, then paints the plot inside a clip, then the panels, labels
 * and displays over it. Closed candles go through an image cache whose map, queue, byte count and
 * shape change together under cacheLock_; the painting of an image happens outside that lock. The
 * labels, HUD texts and macro rows are copied out at the end of Render, so readers on other
 * threads get a finished frame.
 */
#include "App/Chart/FootprintRenderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPen>

#include <fmt/format.h>

#include "App/Chart/ChartPalette.h"
#include "App/Chart/Strokes.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Common/Numeric.h"
#include "Core/Indicators/Framework/OscillatorPanels.h"
#include "Core/Market/PriceMath.h"
#include "Core/Common/ColorText.h"
#include "Core/Rendering/NumberText.h"

namespace vc::app::chart {

using core::common::SameDouble;
using core::market::FrozenCandle;
using core::market::PriceMath;
using core::rendering::FootprintLayout;
using core::rendering::NumberText;
using strokes::Edges;

namespace {

// Render asks for two weights of each size, so six entries cover about three row heights.
constexpr int FrameFontsKept = 6;

// Uses the application's own font family when the wanted one is not installed. The size to draw at
// is given to ChartFont separately.
QRawFont Typeface(int weight) {
    const QString family = QFontDatabase::hasFamily(QString::fromLatin1(FootprintRenderer::FamilyName))
                               ? QString::fromLatin1(FootprintRenderer::FamilyName)
                               : QGuiApplication::font().family();
    QFont font(family);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setPixelSize(16);
    font.setStyleStrategy(QFont::NoSubpixelAntialias);
    return QRawFont::fromFont(font);
}

QRawFont TimerTypeface(const QRawFont& fallback) {
    const QString family = QString::fromLatin1("Consolas");
    if (!QFontDatabase::hasFamily(family)) return fallback;
    QFont font(family);
    font.setWeight(QFont::Bold);
    font.setPixelSize(16);
    font.setStyleStrategy(QFont::NoSubpixelAntialias);
    const QRawFont raw = QRawFont::fromFont(font);
    // An installed family can still yield no usable raw font, hence this second check.
    return raw.isValid() ? raw : fallback;
}

// The count becomes a double before the division, so fractions of a second survive: 1500 ms gives
// 1.5.
double SystemNow() {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count()) /
           1000;
}

// Flat caps end a line exactly at its end points; Qt's default square cap would lengthen it by
// half the pen's width at both ends.
QPen Pen(QColor color, double width = 1) {
    QPen pen(color);
    pen.setWidthF(width);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

}  // namespace

bool FootprintRenderer::ColumnKey::operator==(const ColumnKey& o) const noexcept {
    return Candle == o.Candle && SameShape(o);
}

// Leaves out the candle, so a key made with a null candle can stand for a whole frame. Owner is
// compared by address: a new closed array makes a new shape even when its candles are the same.
bool FootprintRenderer::ColumnKey::SameShape(const ColumnKey& o) const noexcept {
    return Owner == o.Owner && SameDouble(ColumnWidth, o.ColumnWidth) && SameDouble(RowHeight, o.RowHeight) &&
           ShowNumbers == o.ShowNumbers && ShowFootprint == o.ShowFootprint && FootprintMode == o.FootprintMode &&
           ShowCandlePointOfControl == o.ShowCandlePointOfControl;
}

// Owner is not hashed. Equal keys still hash alike, and keys that differ in Owner alone are told
// apart by operator==.
std::size_t FootprintRenderer::ColumnKeyHash::operator()(const ColumnKey& k) const noexcept {
    const auto mix = [](std::size_t seed, std::size_t v) { return seed ^ (v + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2)); };
    // NaN is the one value unequal to itself; it gets a fixed hash whatever its bit pattern.
    const auto doubleHash = [](double d) { return d != d ? std::size_t{0x7FF8} : std::hash<double>{}(d); };
    std::size_t h = std::hash<const void*>{}(k.Candle);
    h = mix(h, doubleHash(k.ColumnWidth));
    h = mix(h, doubleHash(k.RowHeight));
    // One bit per switch, so no two combinations give the same number before mixing.
    h = mix(h, (k.ShowNumbers ? 1u : 0u) | (k.ShowFootprint ? 2u : 0u) | (k.FootprintMode ? 4u : 0u) |
                   (k.ShowCandlePointOfControl ? 8u : 0u));
    return h;
}

// A row of 20 px gives 13.6 px; a row of 5 px is raised from 3.4 to 6, and one of 30 px is cut
// from 20.4 to 16.
double FootprintRenderer::FrameFontSize(double rowHeight) noexcept { return std::clamp(rowHeight * 0.68, 6.0, 16.0); }

bool FootprintRenderer::NumbersFit(const FootprintLayout& layout) {
    if (!layout.ShowNumbers) return false;
    // This can create a font and evict another. During a frame Render has already fetched this
    // size, so the call finds it and the frame's font references stay valid.
    const ChartFont& font = FrameFont(FrameFontSize(layout.RowHeight), false);
    // The font stops shrinking at 6 px, so rows below a certain height cannot hold the text and
    // the cells turn to bars.
    return layout.RowHeight >= font.Ascent() + font.Descent();
}

// Returns a copy made under the lock. While a frame is being painted this is still the one before
// it.
core::rendering::FrameLabels FootprintRenderer::LastLabels() const {
    std::lock_guard lock(labelsLock_);
    return lastLabels_;
}

std::vector<FootprintRenderer::HudText> FootprintRenderer::LastHudTexts() const {
    std::lock_guard lock(labelsLock_);
    return lastHudTexts_;
}

std::vector<int> FootprintRenderer::LastMacroRows() const {
    std::lock_guard lock(labelsLock_);
    return lastMacroRows_;
}

// Has its own lock and is written near the start of Render, so it can be one frame ahead of
// LastLabels.
FootprintRenderer::NumbersReport FootprintRenderer::LastNumbers() const {
    std::lock_guard lock(numbersLock_);
    return lastNumbers_;
}

int FootprintRenderer::PriceLabelStep(double rowHeight) noexcept {
    // Rows of 10 px give 2.8, so every third row is labelled. Rows of 56 px give 0.5, which rounds
    // to the even 0; the lower bound of 1 matters there, because DrawPriceAxis would never end
    // with a step of 0.
    return std::max(1, core::common::SaturateToInt32(core::common::RoundHalfEven(28 / rowHeight)));
}

// The pens are listed in the order of the Pens fields; swapping two still compiles but swaps their
// colours. Members are built in the order the class declares them, so regular_ must stay declared
// before the fonts and the timer typeface made from it.
FootprintRenderer::FootprintRenderer()
    : pens_{Pen(QColor::fromRgba(palette::Grid)),
            Pen(QColor::fromRgba(palette::Muted)),
            Pen(QColor::fromRgba(palette::Text)),
            Pen(QColor::fromRgba(palette::Up)),
            Pen(QColor::fromRgba(palette::Down)),
            Pen(QColor::fromRgba(palette::StackedSell)),
            Pen(QColor::fromRgba(palette::PointOfControl)),
            Pen(QColor::fromRgba(palette::PointOfControl), 2),
            Pen(QColor::fromRgba(palette::OrderMode)),
            Pen(QColor::fromRgba(palette::CrosshairTagText))},
      regular_(Typeface(QFont::Normal)),
      bold_(Typeface(QFont::Bold)),
      timerTypeface_(TimerTypeface(regular_)),
      clock_(SystemNow),
      font9_(regular_, 9),
      font11_(regular_, 11),
      font13_(regular_, 13),
      font16_(regular_, 16) {}

FootprintRenderer::~FootprintRenderer() { DisposeGammaFonts(); }

// All four members are reset together, as the byte count must match the images held. A column that
// another thread is painting at this moment is still added afterwards.
void FootprintRenderer::ClearCache() {
    std::lock_guard lock(cacheLock_);
    columns_.clear();
    columnOrder_.clear();
    cachedBytes_ = 0;
    cachedShape_.reset();
}

FootprintRenderer::ColumnKey FootprintRenderer::ColumnKeyOf(const Frame& frame, const FrozenCandle* candle) {
    const FootprintLayout& layout = frame.Layout;
    return {candle,
            frame.Snapshot.Candles.ClosedArray(),
            layout.ColumnWidth,
            layout.RowHeight,
            NumbersFit(layout),
            layout.ShowFootprint,
            frame.FootprintMode,
            frame.ShowCandlePointOfControl};
}

void FootprintRenderer::DropColumnsUnlike(const ColumnKey& shape) {
    std::lock_guard lock(cacheLock_);
    // While zoom, switches and closed array stay the same there is nothing to drop, so a usual
    // frame stops here without walking the cache.
    if (cachedShape_ && cachedShape_->SameShape(shape)) return;
    cachedShape_ = shape;
    std::erase_if(columns_, [&](const auto& entry) {
        if (entry.first.SameShape(shape)) return false;
        // The bytes are taken off here, while the image being erased is still at hand.
        cachedBytes_ -= static_cast<std::size_t>(entry.second.sizeInBytes());
        return true;
    });
    // The queue is filtered by the same test as the map, so eviction does not have to work through
    // keys of dropped columns.
    std::erase_if(columnOrder_, [&](const ColumnKey& key) { return !key.SameShape(shape); });
}

int FootprintRenderer::CachedColumns() const {
    std::lock_guard lock(cacheLock_);
    return static_cast<int>(columns_.size());
}

// Looks at every entry and compares addresses: a copy of the candle is not found, while a column
// cached for any shape counts.
bool FootprintRenderer::HasCachedColumn(const FrozenCandle& candle) const {
    std::lock_guard lock(cacheLock_);
    return std::any_of(columns_.begin(), columns_.end(), [&](const auto& entry) { return entry.first.Candle == &candle; });
}

QColor FootprintRenderer::ColorOf(std::string_view text) {
    if (text.empty()) return QColor::fromRgba(palette::Magenta);
    // StringHash allows lookup by string_view, so a hit builds no std::string.
    if (const auto it = colors_.find(text); it != colors_.end()) return it->second;
    // Text that does not parse is stored as magenta too, so it is parsed only once.
    const QColor color = QColor::fromRgba(core::common::ColorText::Parse(text).value_or(palette::Magenta));
    colors_.emplace(std::string(text), color);
    return color;
}

// The key is the missing code point, not the text, so texts that lack the same character share a
// font. Only that first missing character is looked for; the font found may lack others in the
// text.
const ChartFont& FootprintRenderer::FallbackFont(std::string_view text, double size) {
    const ChartFont regular(regular_, size);
    const char32_t missing = regular.FirstMissing(text);
    const auto key = std::make_pair(missing, size);
    if (const auto it = fallbackFonts_.find(key); it != fallbackFonts_.end()) return *it->second;
    QRawFont typeface = regular_;
    if (missing != 0) {
        // Trying every installed family is slow. The result is kept even when none has the
        // character, so the search is not repeated for that key.
        for (const QString& family : QFontDatabase::families()) {
            QFont font(family);
            font.setPixelSize(16);
            font.setStyleStrategy(QFont::NoSubpixelAntialias);
            const QRawFont candidate = QRawFont::fromFont(font);
            if (candidate.isValid() && candidate.supportsCharacter(static_cast<uint>(missing))) {
                typeface = candidate;
                break;
            }
        }
    }
    // The map owns the font through a pointer, so the reference stays valid when more entries are
    // added.
    return *fallbackFonts_.emplace(key, std::make_unique<ChartFont>(typeface, size)).first->second;
}

// A hit does not change the order, so the front is the entry made first, not the one unused
// longest. The returned reference lasts until its entry is evicted.
const ChartFont& FootprintRenderer::FrameFont(double size, bool bold) {
    const auto key = std::make_pair(size, bold);
    for (const auto& [k, font] : frameFonts_)
        if (k == key) return *font;
    if (frameFonts_.size() >= FrameFontsKept) {
        // The oldest font of another size: the other weight of this size may be in use by the frame.
        const auto old = std::find_if(frameFonts_.begin(), frameFonts_.end(),
                                      [size](const auto& entry) { return entry.first.first != size; });
        // With sizes 8, 9 and 10 held in both weights, asking for 11 regular drops the older font
        // of size 8. Asking for 11 bold then drops the other one, and 11 regular stays.
        frameFonts_.erase(old != frameFonts_.end() ? old : frameFonts_.begin());
    }
    frameFonts_.emplace_back(key, std::make_unique<ChartFont>(bold ? bold_ : regular_, size));
    return *frameFonts_.back().second;
}

void FootprintRenderer::Render(QPainter& canvas, const core::chart::ChartSnapshot& snapshot, const FootprintLayout& layout,
                               const std::optional<core::rendering::CrosshairInfo>& crosshair,
                               const FrameOverlays& overlays) {
    canvas.save();
    // Without antialiasing, straight lines and cell edges stay sharp; text is smoothed by its own
    // hint.
    canvas.setRenderHint(QPainter::Antialiasing, false);
    canvas.setRenderHint(QPainter::TextAntialiasing, true);
    const QRect device(0, 0, canvas.device()->width(), canvas.device()->height());
    canvas.fillRect(device, QColor::fromRgba(palette::Background));

    const double fontSize = FrameFontSize(layout.RowHeight);
    // The two display switches are read once into the frame, so a change from the UI thread cannot
    // leave half the columns in another mode. The frame holds references: snapshot, layout and
    // both fonts must outlive it.
    const Frame frame{snapshot,
                      layout,
                      FrameFont(fontSize, false),
                      FrameFont(fontSize, true),
                      FootprintMode(),
                      ShowCandlePointOfControl(),
                      PriceMath::DecimalsOf(snapshot.Instrument.TickSize)};

    {
        // Stays NotAsked unless the layout wants numbers and footprint, footprint mode is on and
        // the chart style is 0.
        NumbersReport numbers;
        if (layout.ShowNumbers && layout.ShowFootprint && frame.FootprintMode && ChartStyle() == 0) {
            numbers.RowHeight = layout.RowHeight;
            numbers.Needed = frame.Font.Ascent() + frame.Font.Descent();
            numbers.Result = NumbersFit(layout) ? NumbersReport::Outcome::Shown : NumbersReport::Outcome::RowsTooLow;
        }
        std::lock_guard lock(numbersLock_);
        lastNumbers_ = numbers;
    }

    // Clears what the previous frame left. The plot area has to be set before the first text is
    // placed, and the order of the placing calls is the order of priority: later texts give way to
    // earlier ones.
    labels_.Clear();
    newest_ = {};
    macroRows_.clear();
    hudTexts_.clear();
    plan_ = {};
    plotArea_ = {0, 0, layout.AxisLeft, layout.PlotHeight};
    labels_.SetPlot(plotArea_);
    PlaceFixedTexts(frame, crosshair, overlays);
    // Last of the fixed texts: nothing placed before it moves for it.
    if (overlays.Inset) labels_.Add(core::rendering::FrameLabels::Kind::Inset, *overlays.Inset, "LTF");
    // With a clip on the canvas, the clip's bottom counts as the bottom of the control; without
    // one the device's height does.
    if (overlays.BarTimer)
        PlaceBarTimer(snapshot, *overlays.BarTimer, overlays.ClockStopped, layout, clock_(),
                      canvas.hasClipping() ? canvas.clipBoundingRect().bottom() : canvas.device()->height());
    PlacePendingHint(snapshot, overlays.Pending, layout);

    canvas.save();
    // The axis labels lie right of the plot, so the clip first covers the full width. It is
    // narrowed to the plot once they are drawn.
    canvas.setClipRect(Edges(0, 0, layout.Width, layout.PlotHeight));
    DrawPriceAxis(canvas, frame);
    DrawCurrencyLabel(canvas, frame);
    canvas.setClipRect(Edges(0, 0, layout.AxisLeft, layout.PlotHeight), Qt::IntersectClip);

    const int count = static_cast<int>(snapshot.Candles.size());
    // A style other than 0 replaces the columns and leaves the cache alone, so switching back can
    // reuse its images.
    if (const int style = ChartStyle(); style != 0) {
        DrawStyledCandles(canvas, style, snapshot.Candles, layout);
    } else {
        // Done before the loop, so unusable images do not take room from the columns about to be
        // cached.
        DropColumnsUnlike(ColumnKeyOf(frame, nullptr));
        // The layout's index range may reach past either end of the candles, so both bounds are
        // clamped.
        const int end = std::min(layout.EndIndex, count);
        for (int i = std::max(0, layout.StartIndex); i < end; ++i) {
            const FrozenCandle& candle = snapshot.Candles[i];
            const double x = layout.ColumnLeft(i);
            // The last candle may still be forming and may lie outside the closed array that a
            // cache key keeps alive, so it is painted directly in every frame.
            if (i == count - 1) {
                const std::int32_t high = PriceMath::PriceToTicks(candle.High(), layout.TickSize);
                const std::int32_t low = PriceMath::PriceToTicks(candle.Low(), layout.TickSize);
                canvas.save();
                // Rounded to whole pixels just as in DrawClosedColumn, so the last column lines up
                // with the cached ones.
                canvas.translate(std::round(x), std::round(layout.TicksToTop(high)));
                // Both end rows count: high 105 and low 100 make 6 rows, at 12 px each 72 px plus
                // one for the edge. The cast comes before the subtraction, so the difference
                // cannot overflow an int.
                canvas.setClipRect(QRectF(0, 0, layout.ColumnWidth + 1, (static_cast<double>(high) - low + 1) * layout.RowHeight + 1),
                                   Qt::IntersectClip);
                DrawCandleColumn(canvas, frame, candle, high, 0);
                canvas.restore();
            } else {
                DrawClosedColumn(canvas, frame, candle, x);
            }
        }
    }

    // From here on each layer covers the ones before it, so the order of these calls decides what
    // stays visible; the crosshair lines come last.
    if (snapshot.Overlays) DrawIndicatorOverlays(canvas, snapshot, *snapshot.Overlays, layout);
    DrawRangeProfiles(canvas, snapshot, layout);
    DrawPendingRange(canvas, snapshot, overlays.Pending, layout);
    DrawDrawings(canvas, snapshot, overlays.Drawings, layout);
    if (overlays.MacroLines) DrawMacroEvents(canvas, *overlays.MacroLines, layout);
    if (overlays.Trades) DrawTrades(canvas, *overlays.Trades);
    DrawQuoteLines(canvas, snapshot, layout);
    DrawLastPriceLine(canvas, snapshot, layout);
    if (overlays.Trading) DrawTradingLines(canvas, *overlays.Trading, overlays.Legend, overlays.LabelsGiveWayTo, layout);
    // Without settings in the overlays, default-constructed ones are used and the call is still
    // made.
    DrawCrt(canvas, snapshot, overlays.Crt.value_or(core::indicators::CrtSettings{}), layout);
    DrawGamma(canvas, snapshot, overlays.Gamma, layout);
    if (crosshair) DrawCrosshairLines(canvas, frame, *crosshair);
    // Lifts the plot clip; the panels and labels below would otherwise be cut off.
    canvas.restore();

    DrawVolumePanel(canvas, frame);
    DrawIndicatorPanelBars(canvas, snapshot, layout);
    if (layout.OscillatorPanels > 0 && snapshot.Overlays)
        DrawOscillatorPanels(canvas, snapshot, core::indicators::OscillatorPanels::Collect(*snapshot.Overlays), layout);
    DrawSummaries(canvas, frame);
    // Over the volume panel: painted under it, the newest volume bar would hide the countdown.
    if (overlays.BarTimer && plan_.Timer) DrawBarTimer(canvas, *overlays.BarTimer, *plan_.Timer);
    if (crosshair) DrawCrosshairLabel(canvas, frame, *crosshair);
    if (layout.ShowHud) DrawHud(canvas);
    DrawPendingHint(canvas);
    if (overlays.CrtStatistics && plan_.CrtStatistics) DrawCrtStatistics(canvas, *overlays.CrtStatistics, *plan_.CrtStatistics);
    canvas.restore();
    // Published only now, in one step under the lock, so a reader cannot see labels of one frame
    // beside the macro rows of another.
    std::lock_guard lock(labelsLock_);
    lastLabels_ = labels_;
    lastMacroRows_ = macroRows_;
    lastHudTexts_ = hudTexts_;
}

void FootprintRenderer::DrawPriceAxis(QPainter& canvas, const Frame& frame) {
    const FootprintLayout& layout = frame.Layout;
    // Step and counter are 64-bit, so stepping below the lowest tick cannot wrap round even near
    // the limit of 32-bit ticks.
    const std::int64_t step = PriceLabelStep(layout.RowHeight);
    const double baseline = font11_.BaselineFor(layout.RowHeight * 0.5);
    const std::string pattern = fmt::format("F{}", frame.PriceDecimals);
    // Labels are counted down from the highest visible tick. With a highest tick of 105 and a step
    // of 3 they fall on 105, 102, 99 and so on.
    for (std::int64_t t = layout.HighestTicks; t >= layout.LowestTicks; t -= step) {
        const double y = layout.TicksToTop(static_cast<std::int32_t>(t));
        canvas.setPen(pens_.Grid);
        // The line runs along the bottom edge of the labelled row, while the label stands within
        // the row.
        canvas.drawLine(QPointF(0, y + layout.RowHeight), QPointF(layout.AxisLeft, y + layout.RowHeight));
        canvas.setPen(pens_.Muted);
        const double price = PriceMath::TicksToPrice(t, layout.TickSize);
        font11_.Draw(canvas, core::common::FormatNumber(price, pattern), layout.AxisLeft + 6, y + baseline);
    }
}

void FootprintRenderer::DrawCurrencyLabel(QPainter& canvas, const Frame& frame) {
    const FootprintLayout& layout = frame.Layout;
    // Blanks the top 18 px of the axis strip, so that a price label there does not run into the
    // currency. This must therefore follow DrawPriceAxis.
    canvas.fillRect(Edges(layout.AxisLeft, 0, layout.Width, 18), QColor::fromRgba(palette::Background));
    canvas.setPen(pens_.Muted);
    font11_.Draw(canvas, frame.Snapshot.Instrument.Currency, layout.AxisLeft + 6, 13);
}

void FootprintRenderer::DrawClosedColumn(QPainter& canvas, const Frame& frame, const FrozenCandle& candle, double x) {
    const FootprintLayout& layout = frame.Layout;
    const std::int32_t high = PriceMath::PriceToTicks(candle.High(), layout.TickSize);
    const std::int32_t low = PriceMath::PriceToTicks(candle.Low(), layout.TickSize);
    const double height = (static_cast<double>(high) - low + 1) * layout.RowHeight;
    const QPointF at(std::round(x), std::round(layout.TicksToTop(high)));

    // Written as a negation so that a NaN height also comes here and never becomes an image size.
    // For example, 400 rows of 12 px make 4800 px, above the limit of 4000.
    if (!(height <= MaxCachedColumnHeight)) {
        canvas.save();
        canvas.translate(at);
        canvas.setClipRect(QRectF(0, 0, layout.ColumnWidth + 1, height + 1), Qt::IntersectClip);
        DrawCandleColumn(canvas, frame, candle, high, 0);
        canvas.restore();
        return;
    }

    ColumnKey key = ColumnKeyOf(frame, &candle);
    QImage image;
    {
        std::lock_guard lock(cacheLock_);
        // Copying a QImage shares its pixels, so the copy stays usable after the lock is released
        // even if the cache is cleared meanwhile.
        if (const auto it = columns_.find(key); it != columns_.end()) image = it->second;
    }
    if (image.isNull()) {
        // One pixel more than the column, like the clip of the direct path. The lower bound of 1
        // matters because a QImage without width or height is null.
        const int width = std::max(1, static_cast<int>(std::ceil(layout.ColumnWidth + 1)));
        const int rows = std::max(1, static_cast<int>(std::ceil(height + 1)));
        image = QImage(width, rows, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels. Transparent ones let the grid lines painted earlier
        // show between the cells.
        image.fill(Qt::transparent);
        {
            // The scope ends the painter before the image is stored and drawn; copying the image
            // while it is being painted would cost a deep copy.
            QPainter painter(&image);
            // A new painter does not take over the canvas's hints, so they are set again to match
            // columns painted directly.
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setRenderHint(QPainter::TextAntialiasing, true);
            // The column is painted from its own top left corner, so the image does not depend on
            // the scroll position and can be reused when the chart moves.
            DrawCandleColumn(painter, frame, candle, high, 0);
        }
        const std::size_t bytes = static_cast<std::size_t>(image.sizeInBytes());
        // Makes room under both limits. An image of 120 by 1000 px takes 480,000 bytes, so the
        // byte limit is reached after 139 of them, long before the limit of 400 columns.
        std::lock_guard lock(cacheLock_);
        // Oldest first; a hit does not make an entry younger.
        while (!columnOrder_.empty() &&
               (columns_.size() >= static_cast<std::size_t>(MaxCachedColumns) || cachedBytes_ + bytes > MaxCachedBytes)) {
            const auto old = columns_.find(columnOrder_.front());
            // A key can stand in the queue twice if its entry was replaced; the first turn removes
            // the entry and the second finds none.
            if (old != columns_.end()) {
                cachedBytes_ -= static_cast<std::size_t>(old->second.sizeInBytes());
                columns_.erase(old);
            }
            columnOrder_.pop_front();
        }
        const auto [slot, inserted] = columns_.insert_or_assign(key, image);
        if (!inserted) cachedBytes_ -= bytes;  // replaced an entry of the same size
        cachedBytes_ += bytes;
        columnOrder_.push_back(std::move(key));
    }
    canvas.drawImage(at, image);
}

// Paints wick and body, then either the footprint cells or, without them, the optional
// point-of-control mark. The row of topTicks starts at y 0, so the caller positions the column by
// translating the canvas or by placing the image.
void FootprintRenderer::DrawCandleColumn(QPainter& canvas, const Frame& frame, const FrozenCandle& candle,
                                         std::int32_t topTicks, double x) {
    const FootprintLayout& layout = frame.Layout;
    const double rowHeight = layout.RowHeight;
    const double tickSize = layout.TickSize;
    // With topTicks 105 and rows of 12 px, tick 103 starts at y 24.
    const auto topOf = [&](std::int32_t t) { return (static_cast<double>(topTicks) - t) * rowHeight; };
    const QColor colour = QColor::fromRgba(candle.IsBullish() ? palette::Up : palette::Down);
    const QPen& colourPen = candle.IsBullish() ? pens_.Up : pens_.Down;
    const std::int32_t highTicks = PriceMath::PriceToTicks(candle.High(), tickSize);
    const std::int32_t lowTicks = PriceMath::PriceToTicks(candle.Low(), tickSize);

    canvas.setPen(colourPen);
    const double wickX = x + layout.BodyWidth * 0.5;
    // A tick is a whole row, so the wick runs to the bottom of the low's row, not to its top.
    canvas.drawLine(QPointF(wickX, topOf(highTicks)), QPointF(wickX, topOf(lowTicks) + rowHeight));
    // Taking the larger and smaller of open and close serves rising and falling candles alike.
    // When both are equal, the body is still one row high.
    const std::int32_t bodyTop = PriceMath::PriceToTicks(std::max(candle.Open(), candle.Close()), tickSize);
    const std::int32_t bodyBottom = PriceMath::PriceToTicks(std::min(candle.Open(), candle.Close()), tickSize);
    canvas.fillRect(Edges(x, topOf(bodyTop), x + layout.BodyWidth, topOf(bodyBottom) + rowHeight), colour);

    const double left = x + layout.BodyWidth + 4;
    // The cells get what the body and a 4 px gap leave: 86 px for a column of 100 with a body of
    // 10. With nothing left, the candle is painted without cells.
    const double cellsWidth = layout.ColumnWidth - layout.BodyWidth - 4;
    const int levels = candle.LevelCount();
    if (frame.FootprintMode && layout.ShowFootprint && levels > 0 && cellsWidth > 0) {
        const auto ticks = candle.LevelTicks();
        const auto buys = candle.BuyVolumes();
        const auto sells = candle.SellVolumes();
        // A candle whose levels hold no volume has no peak: its cells show as empty ones.
        const double peak = candle.PeakLevelVolume();
        // With a peak of 200, a level of 50 gives 0.25. The test avoids dividing by zero.
        const auto share = [peak](double volume) { return peak > 0 ? volume / peak : 0.0; };
        if (NumbersFit(layout)) {
            // One baseline serves both weights, as they have the same size.
            const double baseline = frame.Font.BaselineFor(rowHeight * 0.5);
            // In cells 100 px wide, sells end at 32, buys start at 36 and the delta ends at 97.
            const double half = (cellsWidth - 0.32 * cellsWidth) * 0.5;
            QColor shade = QColor::fromRgba(palette::CellShade);
            for (int k = 0; k < levels; ++k) {
                const std::int32_t t = ticks[static_cast<std::size_t>(k)];
                const double buy = buys[static_cast<std::size_t>(k)];
                const double sell = sells[static_cast<std::size_t>(k)];
                const double delta = buy - sell;
                const double y = topOf(t);
                // The shade grows with the level's volume, from alpha 25 for an empty level to 115
                // for the peak.
                shade.setAlpha(core::common::SaturateToInt32(share(buy + sell) * 90 + 25) & 0xFF);
                // One pixel less than the row keeps neighbouring cells apart.
                canvas.fillRect(Edges(left, y, left + cellsWidth, y + rowHeight - 1), shade);

                const bool sellStack = candle.IsInSellStack(t);
                canvas.setPen(sellStack ? pens_.StackedSell : pens_.Text);
                (sellStack ? frame.BoldFont : frame.Font)
                    .Draw(canvas, NumberText::Plain(sell), left + half - 2, y + baseline, ChartFont::Align::Right);
                const bool buyStack = candle.IsInBuyStack(t);
                canvas.setPen(buyStack ? pens_.Up : pens_.Text);
                (buyStack ? frame.BoldFont : frame.Font)
                    .Draw(canvas, NumberText::Plain(buy), left + half + 2, y + baseline, ChartFont::Align::Left);
                canvas.setPen(delta > 0 ? pens_.Up : (delta < 0 ? pens_.Down : pens_.Muted));
                frame.Font.Draw(canvas, NumberText::Signed(delta), left + cellsWidth - 3, y + baseline,
                                ChartFont::Align::Right);
            }
        } else {
            // At least one pixel high, so that very low rows do not vanish.
            const double h = std::max(1.0, rowHeight - 1);
            const QColor volume = QColor::fromRgba(palette::VolumeBar);
            const QColor up = palette::WithAlpha(palette::Up, 0xE6);
            const QColor down = palette::WithAlpha(palette::Down, 0xE6);
            for (int k = 0; k < levels; ++k) {
                const double buy = buys[static_cast<std::size_t>(k)];
                const double sell = sells[static_cast<std::size_t>(k)];
                const double delta = buy - sell;
                const double y = topOf(ticks[static_cast<std::size_t>(k)]);
                // The delta bar starts at the same left edge and lies over the volume bar. With a
                // peak of 200 and 80 px of width, buys of 90 and sells of 60 give a volume bar of
                // 60 px and a delta bar of 12 px. An empty level still shows 1 px.
                canvas.fillRect(Edges(left, y, left + std::max(1.0, share(buy + sell) * cellsWidth), y + h), volume);
                canvas.fillRect(Edges(left, y, left + std::max(1.0, share(std::fabs(delta)) * cellsWidth), y + h),
                                delta >= 0 ? up : down);
            }
        }
        if (const auto poc = candle.PointOfControlTicks()) {
            canvas.setPen(pens_.PointOfControl);
            // Outline only: a fill would hide the cell's numbers or bars. It comes after the loop
            // so that no cell paints over it.
            canvas.setBrush(Qt::NoBrush);
            canvas.drawRect(Edges(left, topOf(*poc), left + cellsWidth, topOf(*poc) + rowHeight - 1));
        }
        // The outline already marks the point of control, so the line below is kept for candles
        // without cells.
        return;
    }

    if (frame.ShowCandlePointOfControl) {
        if (const auto poc = candle.PointOfControlTicks())
            DrawCandlePointOfControl(canvas, x, layout.BodyWidth, topOf(*poc) + rowHeight * 0.5);
    }
}

// The caller passes the middle of the price row as y, and the 2 px pen is centred on it.
void FootprintRenderer::DrawCandlePointOfControl(QPainter& canvas, double x, double bodyWidth, double y) {
    canvas.setPen(pens_.PointOfControlWide);
    canvas.drawLine(QPointF(x - 2, y), QPointF(x + bodyWidth + 2, y));
}

}  // namespace vc::app::chart
