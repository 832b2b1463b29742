/*
 * Keeps the placed rectangles of a frame in one list and answers two kinds of question about it.
 * While labels are being placed, IsFree and Place test a candidate against those already there, so
 * the order of placing decides which one gives way. Afterwards Overlaps and Cut check the finished
 * list, and Faults puts their findings into words. Labels are identified by their position in the
 * list, so positions hold only until Clear.
 */
#include "Core/Rendering/FrameLabels.h"

namespace vc::core::rendering {

namespace {

// Also true for crosshair tags, drawings and the in-sight kinds, so MustNotMeet has to settle
// those before it asks this.
bool Exclusive(FrameLabels::Kind kind) noexcept {
    return kind != FrameLabels::Kind::Trading && kind != FrameLabels::Kind::Plot;
}

// What gives way to the newest candle and the last price.
bool GivesWay(FrameLabels::Kind kind) noexcept {
    return kind == FrameLabels::Kind::Header || kind == FrameLabels::Kind::Hud || kind == FrameLabels::Kind::Inset ||
           kind == FrameLabels::Kind::BarTimer || kind == FrameLabels::Kind::Trading;
}

// The first test that applies decides, so the order matters: the special kinds come before the
// general rule.
bool MustNotMeet(const FrameLabels::Label& a, const FrameLabels::Label& b) noexcept {
    using Kind = FrameLabels::Kind;
    if (a.What == Kind::Crosshair || b.What == Kind::Crosshair) return false;
    // Two in-sight areas may meet, as neither gives way: the last price's line can touch the
    // newest candle without being listed.
    if (FrameLabels::InSight(a.What) || FrameLabels::InSight(b.What)) return GivesWay(a.What) || GivesWay(b.What);
    // Drawings' texts lie where the user put them; only the inset moves off them.
    if (a.What == Kind::Drawing || b.What == Kind::Drawing) return a.What == Kind::Inset || b.What == Kind::Inset;
    // What passes this point is Trading or Plot on both sides. Trading over Plot is allowed, and
    // so are two trading labels of the same group.
    if (Exclusive(a.What) || Exclusive(b.What)) return true;
    // Labels of two trading lines; a range's close button (a trading text of no line) is not one.
    return a.What == FrameLabels::Kind::Trading && b.What == FrameLabels::Kind::Trading && a.Group >= 0 &&
           b.Group >= 0 && a.Group != b.Group;
}

}  // namespace

void FrameLabels::Add(Kind kind, const ScreenRect& rect, std::string text, int group) {
    labels_.push_back({kind, rect, std::move(text), group});
}

bool FrameLabels::Intersect(const ScreenRect& a, const ScreenRect& b) noexcept {
    // Rectangles that only touch do not intersect; an empty one meets nothing.
    return a.Width > 0 && a.Height > 0 && b.Width > 0 && b.Height > 0 && a.X < b.Right() && b.X < a.Right() &&
           a.Y < b.Bottom() && b.Y < a.Bottom();
}

// Crosshair tags already placed do count as taken here, although MustNotMeet ignores them.
bool FrameLabels::IsFree(const ScreenRect& rect, bool ofPlot) const {
    for (const Label& label : labels_)
        if ((ofPlot || (label.What != Kind::Plot && label.What != Kind::Drawing && !InSight(label.What))) &&
            Intersect(label.Rect, rect))
            return false;
    return true;
}

// The label is added without a group, so a trading text placed this way is not compared with other
// trading labels in Overlaps.
bool FrameLabels::Place(Kind kind, const ScreenRect& rect, std::string text, bool ofPlot) {
    if (!IsFree(rect, ofPlot)) return false;
    Add(kind, rect, std::move(text));
    return true;
}

std::vector<std::pair<std::size_t, std::size_t>> FrameLabels::Overlaps() const {
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    // Starting j after i lists each pair once, with the earlier placed label first, and never
    // compares a label with itself.
    for (std::size_t i = 0; i < labels_.size(); ++i)
        for (std::size_t j = i + 1; j < labels_.size(); ++j)
            if (MustNotMeet(labels_[i], labels_[j]) && Intersect(labels_[i].Rect, labels_[j].Rect))
                pairs.emplace_back(i, j);
    return pairs;
}

std::string FrameLabels::Name(std::size_t index) const {
    // at() throws std::out_of_range for a position not in the list, and Describe passes that on.
    const Label& label = labels_.at(index);
    std::string text(NameOf(label.What));
    if (!label.Text.empty()) text += " «" + label.Text + "»";
    return text;
}

std::string FrameLabels::Describe(const std::pair<std::size_t, std::size_t>& overlap) const {
    return Name(overlap.first) + " / " + Name(overlap.second);
}

std::vector<std::size_t> FrameLabels::Cut() const {
    std::vector<std::size_t> cut;
    // Clear does not reset the plot, so the last one set stays in force until SetPlot is called
    // again.
    if (!plot_) return cut;
    constexpr double Tolerance = 0.01;  // px: rounding of the label geometry
    for (std::size_t i = 0; i < labels_.size(); ++i) {
        const Label& label = labels_[i];
        // With the plot's left edge at 0, a label at x = -0.005 still counts as whole, while one
        // at -0.02 is cut.
        if (label.What == Kind::Trading &&
            (label.Rect.X < plot_->X - Tolerance || label.Rect.Right() > plot_->Right() + Tolerance ||
             label.Rect.Y < plot_->Y - Tolerance || label.Rect.Bottom() > plot_->Bottom() + Tolerance))
            cut.push_back(i);
    }
    return cut;
}

std::vector<std::string> FrameLabels::Faults() const {
    std::vector<std::string> faults;
    // A label can appear several times: once for each overlap it is part of, and once more when it
    // is cut.
    for (const auto& overlap : Overlaps()) faults.push_back(Describe(overlap));
    for (const std::size_t i : Cut()) faults.push_back(Name(i) + " cortada por el borde del gráfico");
    return faults;
}

std::string_view FrameLabels::NameOf(Kind kind) noexcept {
    switch (kind) {
    case Kind::Legend: return "leyenda";
    case Kind::Header: return "cabecera";
    case Kind::Hud: return "HUD";
    case Kind::AxisCaption: return "rótulo de eje";
    case Kind::CandleLabel: return "rótulo de vela";
    case Kind::Trading: return "línea de operativa";
    case Kind::Plot: return "rótulo del gráfico";
    case Kind::Inset: return "ventana de temporalidad inferior";
    case Kind::BarTimer: return "contador de la vela";
    case Kind::Crosshair: return "etiqueta de la cruz";
    case Kind::Drawing: return "rótulo de dibujo";
    case Kind::Hint: return "indicación";
    case Kind::NewestCandle: return "vela en curso";
    case Kind::LastPrice: return "último precio";
    case Kind::NewestVolume: return "volumen de la vela en curso";
    }
    // Reached only by a value outside the enumeration; a new kind needs its own case above or its
    // name is empty.
    return "";
}

}  // namespace vc::core::rendering
