#pragma once
// The backtest's cumulative net result drawn as one line over a rounded dark panel, with a dashed
// zero line and the top and bottom values of the scale. UI thread.

#include <vector>

#include <QPolygonF>
#include <QWidget>

#include "Core/Replay/EquityPoint.h"

class QPainter;

namespace vc::app::replay {

class EquityCurve final : public QWidget {
public:
    static constexpr int Height = 190;
    static constexpr double Margin = 10;

    explicit EquityCurve(QWidget* parent = nullptr);

    // Takes the points and redraws.
    void SetPoints(std::vector<core::replay::EquityPoint> points);
    const std::vector<core::replay::EquityPoint>& Points() const noexcept { return points_; }

    // Paints the control's picture at the given size.
    void Render(QPainter& painter, int width, int height);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<core::replay::EquityPoint> points_;
    // The curve's line, kept until the points or the size change.
    QPolygonF path_;
    int pathWidth_ = -1;
    int pathHeight_ = -1;
};

}  // namespace vc::app::replay
