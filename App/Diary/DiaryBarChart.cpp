/*
 * Paints bars up or down from the zero line and finds the bar under the pointer for its tooltip.
 * Both rest on Slot, the plot width divided by the number of bars: paintEvent centres bar i in
 * slot i, and BarAt reverses that, so they must keep the same inset.
 */
#include "App/Diary/DiaryBarChart.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>

#include "App/Diary/DiaryPalette.h"

namespace vc::app::diary {

// Without tracking, move events arrive only while a button is held and no tip would follow the
// pointer.
DiaryBarChart::DiaryBarChart(QWidget* parent) : DiaryChart(DefaultHeight, parent) { setMouseTracking(true); }

void DiaryBarChart::SetBars(std::vector<ChartBar> bars) {
    bars_ = std::move(bars);
    // The old tip may belong to a bar that no longer exists.
    setToolTip(QString());
    update();
}

int DiaryBarChart::LabelStep(std::size_t bars, double width) {
    const double room = (width - LeftInset) / LabelRoom;
    // With 60 bars at width 484, room is (484 - 64) / 42 = 10 labels, so every 6th bar gets one.
    // The floor of 1 keeps a very narrow widget from dividing by zero or a negative number.
    const int step = static_cast<int>(std::ceil(static_cast<double>(bars) / std::max(1.0, room)));
    return step < 2 ? 1 : step;
}

int DiaryBarChart::BarAt(double x) const {
    // Must come first, since Slot divides by the number of bars.
    if (bars_.empty()) return -1;
    const double index = std::floor((x - LeftInset) / Slot());
    return index >= 0 && index < static_cast<double>(bars_.size()) ? static_cast<int>(index) : -1;
}

void DiaryBarChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A zero bar with a tip still counts as data.
    const bool nothing = std::all_of(bars_.begin(), bars_.end(),
                                     [](const ChartBar& b) { return b.Value == 0 && b.Tip.isEmpty(); });
    if (bars_.empty() || nothing) {
        DrawEmpty(painter);
        return;
    }
    std::vector<double> values;
    values.reserve(bars_.size());
    for (const ChartBar& b : bars_) values.push_back(b.Value);
    const auto [low, high] = RangeOf(values);
    const auto yOf = [this, low = low, high = high](double v) { return YOf(v, low, high); };
    DrawGrid(painter, yOf, low, high);

    const double slot = Slot();
    const double barWidth = std::max(2.0, slot * 0.7);
    const int step = LabelStep(bars_.size(), width());
    const double zero = yOf(0);
    for (std::size_t i = 0; i < bars_.size(); ++i) {
        const ChartBar& bar = bars_[i];
        const double x = (static_cast<double>(i) + 0.5) * slot + LeftInset;
        if (bar.Value != 0) {
            const double y = yOf(bar.Value);
            const double top = std::min(y, zero);
            // At least one pixel high, so a tiny result stays visible.
            const double height = std::max(1.0, std::fabs(y - zero));
            painter.fillRect(QRectF(x - barWidth / 2, top, barWidth, height), DiaryPalette::For(bar.Value));
        }
        if (static_cast<int>(i) % step == 0)
            DrawText(painter, bar.Label, DiaryPalette::Neutral, true, false, x, height() - 12, 11);
    }
}

void DiaryBarChart::mouseMoveEvent(QMouseEvent* event) {
    if (!bars_.empty()) {
        const int index = BarAt(event->position().x());
        setToolTip(index >= 0 ? bars_[static_cast<std::size_t>(index)].Tip : QString());
    }
    DiaryChart::mouseMoveEvent(event);
}

}  // namespace vc::app::diary
