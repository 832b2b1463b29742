/*
 * Styles a push button for two states and turns a click into a request for the opposite one.
 * State, colours and tooltip change together in Show, so they cannot disagree.
 */
#include "App/Chart/AutoFollowButton.h"

#include "App/Chart/TimeframeChips.h"

namespace vc::app::chart {

AutoFollowButton::AutoFollowButton(QWidget* parent) : QPushButton(QStringLiteral("Auto"), parent) {
    setObjectName(QStringLiteral("autoFollow"));
    setCursor(Qt::PointingHandCursor);
    // Leaves on_ alone: until Show is called, further clicks ask for the same state again.
    connect(this, &QPushButton::clicked, this, [this] { Q_EMIT Toggled(!on_); });
    // Gives the new button its colours and tooltip, which the default of on_ does not.
    Show(true);
}

void AutoFollowButton::Show(bool on) {
    on_ = on;
    setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 6px; "
                                 "padding: 3px 10px; font-size: 12px; font-weight: 600; }")
                      .arg(on ? TimeframeChips::OnBackground : TimeframeChips::OffBackground,
                           on ? TimeframeChips::OnForeground : TimeframeChips::OffForeground));
    setToolTip(on ? QStringLiteral("Auto activado: este panel cambia de temporalidad cuando cambia la del principal. "
                                   "Pulsa para fijarla")
                  : QStringLiteral("Auto desactivado: la temporalidad solo cambia a mano. Pulsa para que siga al "
                                   "principal"));
}

}  // namespace vc::app::chart
