#include "Core/Rendering/TradingLineGeometry.h"

#include <algorithm>
#include <numeric>

namespace vc::core::rendering {

namespace {

constexpr double CharWidth = 7.6;
constexpr double CloseWidth = 24;
constexpr double Gap = 6;
constexpr double BoxHeight = 22;

}  // namespace

int TradingLineGeometry::CharacterCount(std::string_view text) noexcept {
    int n = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

std::string TradingLineGeometry::Text(const brokers::TradingLine& line) {
    if (!line.Badge) return line.Label;
    return line.Label + "  " + *line.Badge;
}

ScreenRect TradingLineGeometry::LabelBox(const brokers::TradingLine& line, double y, double right) {
    int chars = CharacterCount(line.Label);
    if (line.Badge) chars += 2 + CharacterCount(*line.Badge);
    const double w = chars * CharWidth + 18 + (line.Closable ? CloseWidth : 0);
    return {right - Gap - w, y - BoxHeight / 2, w, BoxHeight};
}

ScreenRect TradingLineGeometry::CloseBox(const ScreenRect& labelBox) noexcept {
    return {labelBox.X + labelBox.Width - CloseWidth, labelBox.Y, CloseWidth, labelBox.Height};
}

std::vector<std::pair<brokers::TradingChip, ScreenRect>> TradingLineGeometry::ChipBoxes(
    const brokers::TradingLine& line, double y, double right) {
    std::vector<std::pair<brokers::TradingChip, ScreenRect>> boxes;
    if (!line.Chips || line.Chips->empty()) return boxes;
    double x = LabelBox(line, y, right).X - Gap;
    boxes.reserve(line.Chips->size());
    for (auto it = line.Chips->rbegin(); it != line.Chips->rend(); ++it) {
        const double w = CharacterCount(it->Leg) * CharWidth + 16;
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
                                                                    double plotHeight) {
    std::vector<Placed> placed;
    std::vector<double> ys;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const double y = yOfPrice(lines[i].Price);
        if (y < -ShownMargin || y > plotHeight + ShownMargin) continue;
        placed.push_back({i, y, y});
        ys.push_back(y);
    }
    const std::vector<double> middles = StackLabels(ys);
    for (std::size_t k = 0; k < placed.size(); ++k) placed[k].LabelY = middles[k];
    return placed;
}

std::vector<TradingLineGeometry::Placed> TradingLineGeometry::Place(const std::vector<brokers::TradingLine>& lines,
                                                                    const FootprintLayout& layout) {
    return Place(lines, [&layout](double price) { return LineY(layout, price); }, layout.PlotHeight);
}

double TradingLineGeometry::LineY(const FootprintLayout& layout, double price) noexcept {
    return static_cast<float>(layout.PriceToTop(price) + layout.RowHeight * 0.5);
}

}  // namespace vc::core::rendering
