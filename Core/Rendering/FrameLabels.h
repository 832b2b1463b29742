#pragma once
// The texts of one chart frame, each as a rectangle with its kind, in the order they were placed.
// A text placed later asks whether its rectangle is free and gives way (is shortened, moved or left
// out) when it is not. Overlaps lists the pairs that still intersect where at least one of the two
// must never share its place (the header line, the heads-up display, the indicator legend, the axis
// captions, the candle labels, the lower-timeframe inset, the bar timer and the hint of the range
// being marked), the labels of two trading lines over each other, the inset over a drawing's label,
// and the header line, the heads-up display, the inset, the bar timer or a trading label over the
// newest candle or the last price; the crosshair's tags, painted over everything, count against
// nothing. Cut lists the trading labels that run past one of the plot's edges.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Rendering/ScreenRect.h"

namespace vc::core::rendering {

class FrameLabels {
public:
    enum class Kind {
        Legend,       // the indicator legend laid over the chart
        Header,       // symbol, time and prices of a candle, top left
        Hud,          // the heads-up display's box
        AxisCaption,  // the currency over the price axis, oscillator titles and last values
        CandleLabel,  // delta and volume under a candle, time labels
        Trading,      // an order or position label, its close box or a chip
        Plot,         // indicator, range, macro-event and candle-range labels inside the plot
        Inset,        // the lower-timeframe window laid over the chart
        BarTimer,     // the countdown of the forming candle
        Crosshair,    // the crosshair's price and time tags: over the axes, they cover what is under them
        Drawing,      // a text of the user's drawings (Fibonacci levels, planners, notes): the inset keeps off it
        Hint,         // what to do next while a range is being marked
        // Not texts, but what must stay in sight: the newest candle's column, the last price's line
        // from that candle to the price axis and the candle's bar in the volume panel. The header
        // line, the heads-up display, the inset, the bar timer and the trading labels give way to
        // them; the plot's labels and the other fixed texts do not.
        NewestCandle,
        LastPrice,
        NewestVolume,
    };
    struct Label {
        Kind What = Kind::Plot;
        ScreenRect Rect;
        std::string Text;
        // Parts of one thing (a trading line's label, close box and chips) share a group ≥ 0 and
        // never count against each other; -1 for a text on its own.
        int Group = -1;
    };

    void Clear() { labels_.clear(); }
    // The price plot of the frame, where trading labels must lie whole from left to right (lines
    // just above or below it show part of their labels).
    void SetPlot(const ScreenRect& plot) noexcept { plot_ = plot; }
    void Add(Kind kind, const ScreenRect& rect, std::string text = {}, int group = -1);
    // Whether the rectangle meets no label placed so far; with `ofPlot` false, labels of the plot
    // and of drawings and the newest candle with the last price do not count.
    bool IsFree(const ScreenRect& rect, bool ofPlot = true) const;
    // The rectangle added when free; false (and nothing added) otherwise.
    bool Place(Kind kind, const ScreenRect& rect, std::string text = {}, bool ofPlot = true);
    const std::vector<Label>& All() const noexcept { return labels_; }

    // Pairs of placed labels (by position) whose rectangles intersect, at least one of each pair of
    // a kind that never shares its place, or both parts of different trading lines (groups).
    std::vector<std::pair<std::size_t, std::size_t>> Overlaps() const;
    // "cabecera «ES M5» / HUD": the pair as the frame's log and tests name it.
    std::string Describe(const std::pair<std::size_t, std::size_t>& overlap) const;
    // Trading labels (by position) that reach past an edge of the plot (a line's label is shown
    // whole or not at all); none before the plot is set.
    std::vector<std::size_t> Cut() const;
    // Every overlap and every cut label, described: "línea de operativa «…» cortada por el borde
    // del gráfico".
    std::vector<std::string> Faults() const;

    static bool Intersect(const ScreenRect& a, const ScreenRect& b) noexcept;
    // The newest candle, its volume bar or the last price.
    static bool InSight(Kind kind) noexcept {
        return kind == Kind::NewestCandle || kind == Kind::LastPrice || kind == Kind::NewestVolume;
    }
    static std::string_view NameOf(Kind kind) noexcept;

private:
    std::string Name(std::size_t index) const;

    std::vector<Label> labels_;
    std::optional<ScreenRect> plot_;
};

}  // namespace vc::core::rendering
