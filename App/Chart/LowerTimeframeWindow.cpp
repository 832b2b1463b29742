#include "App/Chart/LowerTimeframeWindow.h"

#include <algorithm>
#include <cmath>

#include <QLayout>

#include "App/Chart/FootprintChartControl.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Market/LowerTimeframe.h"

namespace vc::app::chart {

LowerTimeframeWindow::LowerTimeframeWindow(const core::market::Instrument& instrument,
                                           const core::market::Timeframe& timeframe, int publishIntervalMs,
                                           QWidget* parent)
    : QFrame(parent), engine_(std::make_shared<core::chart::ChartEngine>(instrument, timeframe, publishIntervalMs)) {
    setObjectName(QStringLiteral("lowerTimeframeWindow"));
    setStyleSheet(QStringLiteral("#lowerTimeframeWindow { background: #14171c; border: 1px solid #484f58; border-radius: 3px; }"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    clip_ = new QWidget(this);
    clip_->setAttribute(Qt::WA_TransparentForMouseEvents);
    chart_ = new FootprintChartControl(clip_);
    chart_->setAttribute(Qt::WA_TransparentForMouseEvents);
    chart_->SetShowContractNumbers(false);
    chart_->SetShowBarStats(false);
    chart_->SetShowVolumePanel(false);
    chart_->SetShowHud(false);
    chart_->SetFixedFitCandles(core::market::LowerTimeframe::VisibleCandles);
    chart_->Attach(engine_);
    SetSize(360, 220);
    hide();
}

LowerTimeframeWindow::~LowerTimeframeWindow() = default;

void LowerTimeframeWindow::SetSize(int width, int height) {
    width_ = width;
    height_ = height;
    ApplyHeight(chartHeight_ > 0 ? std::min(height, std::max(MinShownHeight, static_cast<int>(chartHeight_) - bottomOffset_ - TopClearance))
                          : height);
}

void LowerTimeframeWindow::FitPanes(double chartHeight, double oscillatorHeight) {
    chartHeight_ = chartHeight;
    bottomOffset_ = BottomMargin + static_cast<int>(std::ceil(oscillatorHeight));
    if (QWidget* holder = parentWidget(); holder && holder->layout())
        holder->layout()->setContentsMargins(0, 0, RightMargin, bottomOffset_);
    SetSize(width_, height_);
}

void LowerTimeframeWindow::ApplyHeight(int height) {
    const int width = width_;
    setFixedSize(width, height);
    // Inside the 1-px border; the chart is wider than that, so its price axis is clipped away.
    clip_->setGeometry(1, 1, width - 2, height - 2);
    chart_->setGeometry(0, 0, width - 2 + HiddenAxisWidth, height - 2);
}

}  // namespace vc::app::chart
