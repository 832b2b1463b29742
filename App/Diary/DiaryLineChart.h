#pragma once
// The cumulative result as a line over a tinted area, one point per trade spaced evenly, with the
// first and last dates under it.

#include <vector>

#include "App/Diary/DiaryChart.h"
#include "Core/Common/TimeZones.h"
#include "Core/Journal/EquityPoint.h"

namespace vc::app::diary {

class DiaryLineChart final : public DiaryChart {
public:
    static constexpr int DefaultHeight = 260;

    explicit DiaryLineChart(QWidget* parent = nullptr);

    const std::vector<core::journal::EquityPoint>& Points() const noexcept { return points_; }
    const core::common::TimeZone& TimeZone() const noexcept { return zone_; }
    void SetPoints(std::vector<core::journal::EquityPoint> points, core::common::TimeZone zone);

    // The x of point i of n at a width.
    static double XOf(std::size_t i, std::size_t n, double width);
    // "dd/MM" of a time in a zone; empty for a time outside the calendar.
    static QString DateText(double epochSeconds, const core::common::TimeZone& zone);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<core::journal::EquityPoint> points_;
    core::common::TimeZone zone_;
};

}  // namespace vc::app::diary
