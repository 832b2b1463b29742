#pragma once
// The profit and loss at expiry of the strategy being built, against the underlying's price: the
// curve green where it makes money and red where it loses, shaded to the zero line, price and money
// axes, the break-evens, the underlying's price and a read-out under the pointer. It only scales,
// interpolates and draws the points it is given.

#include <vector>

#include <QWidget>

#include "Core/Options/PayoffPoint.h"

namespace vc::app::chains {

class PayoffChart : public QWidget {
public:
    static constexpr int LeftMargin = 70, TopMargin = 14, RightMargin = 14, BottomMargin = 26;

    explicit PayoffChart(QWidget* parent = nullptr);

    // Inputs (ascending prices); each setter repaints.
    void SetCurve(std::vector<core::options::PayoffPoint> curve);
    void SetBreakEvens(std::vector<double> breakEvens);
    void SetUnderlyingPrice(double price);

    const std::vector<core::options::PayoffPoint>& Curve() const noexcept { return curve_; }

    // The profit at a price by linear interpolation on the curve (the last point's past its end).
    double ProfitAtPrice(double price) const;
    // Nice axis values from low to high for about `count` steps: 1, 2 or 5 times a power of ten; a
    // value within a millionth of a step of 0 is 0. None for a range that is empty, reversed or not
    // finite.
    static std::vector<double> Ticks(int count, double low, double high);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::vector<core::options::PayoffPoint> curve_;
    std::vector<double> breakEvens_;
    double underlyingPrice_ = 0;
    bool hovering_ = false;
    double hoverX_ = 0;
};

}  // namespace vc::app::chains
