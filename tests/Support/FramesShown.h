#pragma once
// What is wrong with every frame a chart shows, as the screen shows it: FrameWatch looks at each
// frame as it is handed over, after the window has placed the lower-timeframe inset for it (the
// inset moves before the frame reaches the screen, so the place the frame was prepared with is
// not the one seen).

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPoint>
#include <QWidget>

#include "App/Chart/FootprintChartControl.h"
#include "App/Chart/FootprintRenderer.h"
#include "Core/Rendering/FrameLabels.h"
#include "Core/Rendering/ScreenRect.h"

namespace vc::test {

// Texts over each other, the newest candle or the last price covered, trading labels cut by the
// plot's edge, with the inset at `inset` (none while hidden). A plot label the inset has just moved
// over is hidden under it, and so not counted; nor are the pairs `skip` leaves out.
inline std::vector<std::string> FaultsAsShown(
    const core::rendering::FrameLabels& labels, const std::optional<core::rendering::ScreenRect>& inset,
    const std::function<bool(const core::rendering::FrameLabels::Label&, const core::rendering::FrameLabels::Label&)>&
        skip = {}) {
    using core::rendering::FrameLabels;
    FrameLabels shown;
    for (const FrameLabels::Label& label : labels.All())
        if (label.What != FrameLabels::Kind::Inset) shown.Add(label.What, label.Rect, label.Text, label.Group);
    if (inset) shown.Add(FrameLabels::Kind::Inset, *inset, "LTF");
    std::vector<std::string> faults;
    for (const auto& [a, b] : shown.Overlaps()) {
        const FrameLabels::Label& first = shown.All()[a];
        const FrameLabels::Label& second = shown.All()[b];
        if (inset && (first.What == FrameLabels::Kind::Plot || second.What == FrameLabels::Kind::Plot) &&
            (first.What == FrameLabels::Kind::Inset || second.What == FrameLabels::Kind::Inset))
            continue;
        if (skip && skip(first, second)) continue;
        faults.push_back(shown.Describe({a, b}));
    }
    for (const std::size_t i : labels.Cut())
        faults.push_back("«" + labels.All()[i].Text + "» cortada por el borde del gráfico");
    return faults;
}

// The place of a widget laid over a chart, in the chart's pixels; none while it is hidden.
inline std::optional<core::rendering::ScreenRect> PlaceOver(const QWidget* chart, const QWidget* over) {
    if (!over || !over->isVisible()) return std::nullopt;
    const QPoint at = over->mapTo(chart->window(), QPoint(0, 0)) - chart->mapTo(chart->window(), QPoint(0, 0));
    return core::rendering::ScreenRect{static_cast<double>(at.x()), static_cast<double>(at.y()),
                                       static_cast<double>(over->width()), static_cast<double>(over->height())};
}

// Calls `check` with the labels of every frame the chart paints from now on, once the window's own
// handlers have run; collects what it returns, each with `context` and the frame's number.
class FrameWatch {
public:
    using Check = std::function<std::vector<std::string>(const core::rendering::FrameLabels&)>;
    FrameWatch(app::chart::FootprintChartControl* chart, Check check) : chart_(chart) {
        connection_ = QObject::connect(chart, &app::chart::FootprintChartControl::FramePainted, chart,
                                       [this, check = std::move(check)](double) {
                                           ++frames_;
                                           for (std::string& fault : check(chart_->Renderer().LastLabels()))
                                               faults_.push_back(context_ + ", cuadro " + std::to_string(frames_) +
                                                                 ": " + std::move(fault));
                                       });
    }
    ~FrameWatch() { QObject::disconnect(connection_); }
    FrameWatch(const FrameWatch&) = delete;
    FrameWatch& operator=(const FrameWatch&) = delete;

    void SetContext(std::string context) { context_ = std::move(context); }
    int Frames() const noexcept { return frames_; }
    const std::vector<std::string>& Faults() const noexcept { return faults_; }

private:
    app::chart::FootprintChartControl* chart_;
    QMetaObject::Connection connection_;
    std::string context_;
    int frames_ = 0;
    std::vector<std::string> faults_;
};

}  // namespace vc::test
