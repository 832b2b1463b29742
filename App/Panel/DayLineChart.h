#pragma once
// The enlarged line of one instrument's day: five-minute prices against the previous close, with
// a price grid, an hourly time axis in local time, a tag with the last price and a crosshair that
// reads out time, price and change at the pointer. Texts in the Spanish culture. UI thread only.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <QWidget>

namespace vc::app::panel {

class DayLineChart final : public QWidget {
public:
    using Point = std::pair<std::int64_t, double>;  // (epoch seconds, price)

    static constexpr const char* UpColor = "#34d399";
    static constexpr const char* DownColor = "#f85149";
    static constexpr const char* TextColor = "#8b949e";
    static constexpr const char* GridColor = "#1f2a37";
    static constexpr const char* CrosshairColor = "#c9d1d9";
    static constexpr const char* TagBackground = "#30363d";

    // Decimals of the prices, clamped to 0..6.
    explicit DayLineChart(int decimals, QWidget* parent = nullptr);

    // The previous close counts only when given and above 0.
    void Show(std::vector<Point> points, bool hasPreviousClose, bool up, double previousClose);

    const std::vector<Point>& Points() const noexcept { return points_; }
    bool Up() const noexcept { return up_; }
    std::optional<double> PreviousClose() const noexcept { return previousClose_; }
    int Decimals() const noexcept { return decimals_; }
    bool Hovering() const noexcept { return hover_; }

    // A price in "N<decimals>" of the Spanish culture.
    QString PriceText(double price) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::vector<Point> points_;
    int decimals_;
    bool up_ = true;
    std::optional<double> previousClose_;
    bool hover_ = false;
    double hoverX_ = 0;
};

}  // namespace vc::app::panel
