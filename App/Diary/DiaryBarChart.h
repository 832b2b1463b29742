#pragma once
// Bars of results per bucket (day, entry hour, weekday) around the zero line, a label under every
// bar that has room for one, and the bar's tip as the tooltip under the pointer.

#include <vector>

#include "App/Diary/ChartBar.h"
#include "App/Diary/DiaryChart.h"

namespace vc::app::diary {

class DiaryBarChart final : public DiaryChart {
public:
    static constexpr int DefaultHeight = 220;
    static constexpr double LabelRoom = 42;  // pixels a label needs

    explicit DiaryBarChart(QWidget* parent = nullptr);

    const std::vector<ChartBar>& Bars() const noexcept { return bars_; }
    void SetBars(std::vector<ChartBar> bars);

    // Every how many bars a label is drawn at a width.
    static int LabelStep(std::size_t bars, double width);
    // The bar under an x, or -1.
    int BarAt(double x) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    double Slot() const { return (width() - LeftInset - RightInset) / static_cast<double>(bars_.size()); }

    std::vector<ChartBar> bars_;
};

}  // namespace vc::app::diary
