#pragma once
// The small line of one instrument's day prices (oldest first) in the quotes tab, with the
// previous close dashed behind it. 72 × 22, takes no pointer input. The line, 1.4 wide with flat
// caps and round joins, is rasterised here from its distance to each pixel (a day of five-minute
// prices is some 300 points in 68 pixels, which the general stroker makes slow), and the picture
// is kept until the data or the size changes. UI thread only.

#include <optional>
#include <vector>

#include <QColor>
#include <QImage>
#include <QWidget>

namespace vc::app::panel {

class Sparkline final : public QWidget {
public:
    static constexpr int Width = 72;
    static constexpr int Height = 22;

    Sparkline(std::vector<double> prices, QColor line, bool hasPreviousClose, double previousClose,
              QWidget* parent = nullptr);

    // Replaces what the line shows (the tab reuses its rows).
    void Set(std::vector<double> prices, QColor line, bool hasPreviousClose, double previousClose);

    const std::vector<double>& Prices() const noexcept { return prices_; }
    QColor LineColour() const noexcept { return line_; }
    std::optional<double> PreviousClose() const noexcept { return previousClose_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The picture of the current data at the current size.
    void Draw();

    std::vector<double> prices_;
    QColor line_;
    std::optional<double> previousClose_;
    QImage picture_;  // null while it must be drawn again
};

}  // namespace vc::app::panel
