#include "Core/Rendering/TradingLineGeometry.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <optional>
#include <string_view>

#include "Core/Rendering/FrameLabels.h"
#include "Core/Rendering/InsetPlacement.h"

namespace vc::core::rendering {

namespace {

constexpr double CharWidth = 7.6;
constexpr double CloseWidth = 24;
constexpr double Gap = 6;
constexpr double BoxHeight = 22;
constexpr double TextPadding = 18;
constexpr double ChipPadding = 16;
constexpr std::string_view LabelBadgeGap = "  ";
constexpr std::string_view Ellipsis = "…";

double LabelWidth(int characters, bool closable) noexcept {
    return characters * CharWidth + TextPadding + (closable ? CloseWidth : 0);
}

double ChipWidth(const brokers::TradingChip& chip) noexcept {
    return TradingLineGeometry::CharacterCount(chip.Leg) * CharWidth + ChipPadding;
}

// Where the badge's parts begin, last first: after two blanks, a middle dot or before a bracket.
std::vector<std::size_t> BadgeCuts(std::string_view badge) {
    std::vector<std::size_t> cuts;
    for (const std::string_view separator : {std::string_view("  "), std::string_view(" · "), std::string_view(" (")})
        for (std::size_t at = badge.find(separator); at != std::string_view::npos; at = badge.find(separator, at + 1))
            if (at > 0) cuts.push_back(at);
    std::sort(cuts.begin(), cuts.end(), std::greater<>());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    return cuts;
}

// The first n characters (code points) of a UTF-8 text.
std::string_view FirstCharacters(std::string_view text, int n) {
    std::size_t i = 0;
    for (int seen = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == n) break;
    return text.substr(0, i);
}

}  // namespace

int TradingLineGeometry::CharacterCount(std::string_view text) noexcept {
    int n = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

std::string TradingLineGeometry::Text(const brokers::TradingLine& line) {
    if (!line.Badge) return line.Label;
    return line.Label + std::string(LabelBadgeGap) + *line.Badge;
}

std::string TradingLineGeometry::Text(const brokers::TradingLine& line, double right, double left) {
    return Fit(line, right, left).Text;
}

TradingLineGeometry::Shown TradingLineGeometry::Fit(const brokers::TradingLine& line, double right, double left) {
    // Room for the label box: from Gap left of right back to the left edge.
    const double room = right - Gap - left;
    const std::size_t chipCount = line.Chips ? line.Chips->size() : 0;
    // The width the first n chips take, each with the gap after it.
    const auto chipsWidth = [&](std::size_t n) {
        double w = 0;
        for (std::size_t k = 0; k < n; ++k) w += ChipWidth((*line.Chips)[chipCount - 1 - k]) + Gap;
        return w;
    };
    const auto fits = [&](const std::string& text, std::size_t chips) {
        return LabelWidth(CharacterCount(text), line.Closable) + chipsWidth(chips) <= room;
    };
    // The whole label, then the badge without its last parts, then the bare label, with every chip.
    std::string text = Text(line);
    if (fits(text, chipCount)) return {std::move(text), chipCount};
    if (line.Badge) {
        for (const std::size_t cut : BadgeCuts(*line.Badge)) {
            text = line.Label + std::string(LabelBadgeGap) + line.Badge->substr(0, cut);
            if (fits(text, chipCount)) return {std::move(text), chipCount};
        }
    }
    // The bare label with fewer chips, the farthest left out first.
    for (std::size_t chips = chipCount + 1; chips-- > 0;)
        if (fits(line.Label, chips)) return {line.Label, chips};
    // The label's start and "…", as much as the room holds.
    const int characters = static_cast<int>(std::floor((room - LabelWidth(0, line.Closable)) / CharWidth));
    if (characters < 2) return {};
    return {std::string(FirstCharacters(line.Label, characters - 1)) + std::string(Ellipsis), 0};
}

ScreenRect TradingLineGeometry::LabelBox(const brokers::TradingLine& line, double y, double right, double left) {
    const double w = LabelWidth(CharacterCount(Fit(line, right, left).Text), line.Closable);
    return {right - Gap - w, y - BoxHeight / 2, w, BoxHeight};
}

ScreenRect TradingLineGeometry::CloseBox(const ScreenRect& labelBox) noexcept {
    return {labelBox.X + labelBox.Width - CloseWidth, labelBox.Y, CloseWidth, labelBox.Height};
}

std::vector<std::pair<brokers::TradingChip, ScreenRect>> TradingLineGeometry::ChipBoxes(
    const brokers::TradingLine& line, double y, double right, double left) {
    std::vector<std::pair<brokers::TradingChip, ScreenRect>> boxes;
    if (!line.Chips || line.Chips->empty()) return boxes;
    const Shown shown = Fit(line, right, left);
    double x = right - Gap - LabelWidth(CharacterCount(shown.Text), line.Closable) - Gap;
    boxes.reserve(shown.Chips);
    for (auto it = line.Chips->rbegin(); it != line.Chips->rbegin() + static_cast<std::ptrdiff_t>(shown.Chips); ++it) {
        const double w = ChipWidth(*it);
        boxes.emplace_back(*it, ScreenRect{x - w, y - BoxHeight / 2, w, BoxHeight});
        x -= w + Gap;
    }
    return boxes;
}

std::vector<double> TradingLineGeometry::StackLabels(std::span<const double> lineYs) {
    const std::size_t n = lineYs.size();
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return lineYs[a] < lineYs[b]; });
    // Runs of labels one pitch apart, from the top; each run's top is the mean of where its
    // members' lines would put it (sum of y − k × pitch over its k-th members).
    struct Run {
        std::size_t First = 0;
        std::size_t Count = 0;
        double Sum = 0;
        double Top() const noexcept { return Sum / static_cast<double>(Count); }
    };
    std::vector<Run> runs;
    for (std::size_t r = 0; r < n; ++r) {
        runs.push_back({r, 1, lineYs[order[r]]});
        while (runs.size() > 1) {
            Run& last = runs.back();
            Run& before = runs[runs.size() - 2];
            if (last.Top() >= before.Top() + static_cast<double>(before.Count) * StackPitch) break;
            before.Sum += last.Sum - static_cast<double>(last.Count) * static_cast<double>(before.Count) * StackPitch;
            before.Count += last.Count;
            runs.pop_back();
        }
    }
    std::vector<double> middles(n);
    for (const Run& run : runs)
        for (std::size_t k = 0; k < run.Count; ++k)
            middles[order[run.First + k]] = run.Top() + static_cast<double>(k) * StackPitch;
    return middles;
}

std::vector<TradingLineGeometry::Placed> TradingLineGeometry::Place(const std::vector<brokers::TradingLine>& lines,
                                                                    const std::function<double(double)>& yOfPrice,
                                                                    double plotHeight, double right,
                                                                    std::span<const ScreenRect> giveWayTo,
                                                                    std::span<const ScreenRect> keepBelow) {
    using Shows = Placed::Shows;
    std::vector<Placed> placed;
    std::vector<std::size_t> labelled;  // positions in `placed` of the lines inside the plot
    std::vector<double> ys;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const double y = yOfPrice(lines[i].Price);
        const Shows what = y < 0 ? Shows::MarkerAbove : y > plotHeight ? Shows::MarkerBelow : Shows::Label;
        if (what == Shows::Label) {
            labelled.push_back(placed.size());
            ys.push_back(y);
        }
        placed.push_back({i, y, y, right, what});
    }

    // Stacked, then pushed inside the plot (and off the edge markers) keeping the pitch: from the
    // top down, then from the bottom up; labels still above the top then find no room.
    const auto marked = [&](Shows edge) {
        return std::any_of(placed.begin(), placed.end(), [edge](const Placed& at) { return at.What == edge; });
    };
    const double low = BoxHeight / 2 + (marked(Shows::MarkerAbove) ? MarkerHeight + 2 : 0);
    const double high = plotHeight - BoxHeight / 2 - (marked(Shows::MarkerBelow) ? MarkerHeight + 2 : 0);
    // Where the label and its chips would cover something to keep in sight: the left-most edge of
    // what they meet.
    const auto blocked = [&](const brokers::TradingLine& line, double y, double edge,
                             double start) -> std::optional<double> {
        ScreenRect extent = LabelBox(line, y, edge, start);
        for (const auto& [chip, box] : ChipBoxes(line, y, edge, start)) {
            extent.Width = extent.Right() - box.X;
            extent.X = box.X;
        }
        std::optional<double> left;
        for (const ScreenRect& keep : giveWayTo)
            if (FrameLabels::Intersect(extent, keep)) left = std::min(left.value_or(keep.X), keep.X);
        return left;
    };
    // A label whose columns meet what lies over the plot's top may lie on its line right of it
    // (`beside`, its left edge) while its own text stays whole there; otherwise it starts below it
    // (`least`, its least middle).
    std::vector<double> least(labelled.size(), low), beside(labelled.size(), 0);
    // Whether the label's own text stays whole from `left`, on its line, once it gives way.
    const auto wholeBeside = [&](const brokers::TradingLine& line, double y, double left) {
        double edge = right;
        if (const auto blocker = blocked(line, y, right, left)) edge = *blocker;
        return !blocked(line, y, edge, left) && Fit(line, edge, left).Text.rfind(line.Label, 0) == 0;
    };
    const auto meets = [&](const brokers::TradingLine& line, const ScreenRect& over) {
        ScreenRect extent = LabelBox(line, 0, right);
        for (const auto& [chip, box] : ChipBoxes(line, 0, right)) extent.X = std::min(extent.X, box.X);
        return extent.X < over.Right() && over.X < extent.Right();
    };
    for (std::size_t k = 0; k < labelled.size(); ++k) {
        const brokers::TradingLine& line = lines[placed[labelled[k]].Index];
        double under = low, left = 0;
        for (const ScreenRect& over : keepBelow)
            if (meets(line, over)) {
                under = std::max(under, over.Bottom() + Gap + BoxHeight / 2);
                left = std::max(left, over.Right() + Gap);
            }
        if (left > 0 && wholeBeside(line, ys[k], left)) beside[k] = left;
        else least[k] = under;
    }
    const std::vector<double> middles = StackLabels(ys);
    std::vector<std::size_t> order(labelled.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return middles[a] < middles[b]; });
    std::vector<double> inside(order.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        inside[k] = std::max({middles[order[k]], least[order[k]], k > 0 ? inside[k - 1] + StackPitch : low});
    for (std::size_t k = order.size(); k-- > 0;)
        inside[k] = std::min({inside[k], high, k + 1 < order.size() ? inside[k + 1] - StackPitch : high});
    for (std::size_t k = 0; k < order.size(); ++k) {
        Placed& at = placed[labelled[order[k]]];
        at.LabelY = inside[k];
        if (inside[k] < least[order[k]]) {
            at.What = Shows::Nothing;
            continue;
        }
        // Beside what lies over the top where it meets it on the label's rows.
        const brokers::TradingLine& line = lines[at.Index];
        for (const ScreenRect& over : keepBelow)
            if (beside[order[k]] > 0 && meets(line, over) && at.LabelY - BoxHeight / 2 < over.Bottom() + Gap &&
                at.LabelY + BoxHeight / 2 > over.Y - Gap)
                at.Left = beside[order[k]];
    }

    double aboveRight = right, belowRight = right;  // where the next marker of each edge ends
    for (Placed& at : placed) {
        const brokers::TradingLine& line = lines[at.Index];
        if (at.What == Shows::Label) {
            const auto edge = blocked(line, at.LabelY, right, at.Left);
            if (!edge) continue;
            at.Right = *edge;
            if (Fit(line, at.Right, at.Left).Text.empty() || blocked(line, at.LabelY, at.Right, at.Left))
                at.What = Shows::Nothing;
        } else if (at.What != Shows::Nothing) {
            const bool above = at.What == Shows::MarkerAbove;
            double& edge = above ? aboveRight : belowRight;
            at.LabelY = above ? MarkerHeight / 2 : plotHeight - MarkerHeight / 2;
            at.Right = edge - Gap;
            for (const ScreenRect& keep : giveWayTo)
                if (FrameLabels::Intersect(MarkerBox(at), keep)) at.Right = std::min(at.Right, keep.X - Gap);
            edge = at.Right - MarkerWidth;
            if (at.Right - MarkerWidth < 0) at.What = Shows::Nothing;
        }
    }
    return placed;
}

std::vector<TradingLineGeometry::Placed> TradingLineGeometry::Place(const std::vector<brokers::TradingLine>& lines,
                                                                    const FootprintLayout& layout,
                                                                    std::span<const ScreenRect> giveWayTo,
                                                                    std::span<const ScreenRect> keepBelow) {
    return Place(lines, [&layout](double price) { return LineY(layout, price); }, layout.PlotHeight, layout.AxisLeft,
                 giveWayTo, keepBelow);
}

std::vector<ScreenRect> TradingLineGeometry::GiveWayTo(std::vector<ScreenRect> inSight,
                                                       const std::optional<ScreenRect>& inset, double right) {
    if (inset && InsetPlacement::GivesWay(*inset, right)) inSight.push_back(*inset);
    return inSight;
}

ScreenRect TradingLineGeometry::LabelBox(const brokers::TradingLine& line, const Placed& placed) {
    return LabelBox(line, placed.LabelY, placed.Right, placed.Left);
}

std::string TradingLineGeometry::Text(const brokers::TradingLine& line, const Placed& placed) {
    return Text(line, placed.Right, placed.Left);
}

std::vector<std::pair<brokers::TradingChip, ScreenRect>> TradingLineGeometry::ChipBoxes(const brokers::TradingLine& line,
                                                                                       const Placed& placed) {
    return ChipBoxes(line, placed.LabelY, placed.Right, placed.Left);
}

ScreenRect TradingLineGeometry::MarkerBox(const Placed& placed) noexcept {
    return {placed.Right - MarkerWidth, placed.LabelY - MarkerHeight / 2, MarkerWidth, MarkerHeight};
}

double TradingLineGeometry::LineY(const FootprintLayout& layout, double price) noexcept {
    return static_cast<float>(layout.PriceToTop(price) + layout.RowHeight * 0.5);
}

}  // namespace vc::core::rendering
