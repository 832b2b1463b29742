// A side pane's trading: its chart bound to the pane's own trading panel.

#include <QGridLayout>
#include <QPalette>
#include <QScrollArea>

#include "App/Chart/FootprintChartControl.h"
#include "App/Chart/SidePane.h"
#include "App/Trading/ChartTradingLink.h"
#include "App/Trading/TradingPanel.h"

namespace vc::app::chart {

void SidePane::AttachTrading(trading::TradingPanel* panel, std::function<void(const QString&)> onRejected) {
    trading_ = panel;
    panel->Model().ChartOrderRejected.connect([handler = std::move(onRejected)](const std::string& message) {
        if (handler) handler(QString::fromStdString(message));
    });
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, QColor(0x16, 0x1b, 0x22, 0xf0));
    panel->setPalette(palette);
    panel->setAutoFillBackground(true);
    tradingHost_ = new QScrollArea();
    tradingHost_->setObjectName(QStringLiteral("paneTradingHost"));
    tradingHost_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tradingHost_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tradingHost_->setWidgetResizable(true);
    tradingHost_->setWidget(panel);
    tradingHost_->hide();
    overlay_->addWidget(tradingHost_, 0, 0, Qt::AlignRight);
    // State to the chart, the chart's requests to the panel, refusals take provisional prices back.
    trading::ChartTradingLink::Connect(panel, chart_);
}

}  // namespace vc::app::chart
