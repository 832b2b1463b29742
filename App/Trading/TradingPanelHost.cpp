/*
 * Keeps the host in step with the panel it wraps: its visibility through an event filter on the
 * panel, its width through a recalculation whenever the vertical scroll range changes.
 */
#include "App/Trading/TradingPanelHost.h"

#include <QEvent>
#include <QScrollBar>

#include "App/Trading/TradingPanel.h"

namespace vc::app::trading {

TradingPanelHost::TradingPanelHost(TradingPanel* panel, QWidget* parent) : QScrollArea(parent), panel_(panel) {
    setObjectName(QStringLiteral("tradingPanelHost"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(true);
    setBackgroundRole(QPalette::Window);
    viewport()->setBackgroundRole(QPalette::Window);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setVisible(!panel->isHidden());
    setWidget(panel);
    panel->installEventFilter(this);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { FitWidth(); });
    FitWidth();
}

bool TradingPanelHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == panel_) {
        // The ToParent events come with an explicit show or hide even while the parent is
        // invisible. Plain Show would not reach a panel inside a hidden host, so the host could
        // not reappear.
        if (event->type() == QEvent::ShowToParent) setVisible(true);
        else if (event->type() == QEvent::HideToParent) setVisible(false);
    }
    return QScrollArea::eventFilter(watched, event);
}

void TradingPanelHost::FitWidth() {
    // The range, not the bar's visibility, decides: a maximum of 0 means everything fits.
    const bool scrolls = verticalScrollBar()->maximum() > 0;
    setFixedWidth(TradingPanel::PanelWidth + (scrolls ? verticalScrollBar()->sizeHint().width() : 0));
}

}  // namespace vc::app::trading
