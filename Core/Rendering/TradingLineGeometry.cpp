#include "Core/Rendering/TradingLineGeometry.h"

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

}  // namespace vc::core::rendering
