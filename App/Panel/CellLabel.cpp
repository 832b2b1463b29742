#include "App/Panel/CellLabel.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

namespace vc::app::panel {

CellLabel::CellLabel(const QString& text, QColor colour, bool rightAligned, QWidget* parent)
    : QWidget(parent), text_(text), colour_(colour), rightAligned_(rightAligned) {
}

QSize CellLabel::sizeHint() const {
    // The theme's font applies on polishing; measure with it.
    ensurePolished();
    const QFontMetricsF metrics(font());
    // A pixel of slack: eliding measures the whole text a little wider than its advance.
    const int text = static_cast<int>(std::ceil(metrics.horizontalAdvance(text_))) + 1;
    return {text + 2 * Margin, fontMetrics().height() + 2 * Margin};
}

QSize CellLabel::minimumSizeHint() const {
    ensurePolished();
    return {2 * Margin, fontMetrics().height() + 2 * Margin};
}

QString CellLabel::ShownText() const {
    return fontMetrics().elidedText(text_, Qt::ElideRight, std::max(0, width() - 2 * Margin));
}

void CellLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(colour_.isValid() ? colour_ : palette().color(QPalette::WindowText));
    const Qt::Alignment horizontal = rightAligned_ ? Qt::AlignRight : Qt::AlignLeft;
    painter.drawText(rect().adjusted(Margin, 0, -Margin, 0), horizontal | Qt::AlignVCenter, ShownText());
}

}  // namespace vc::app::panel
