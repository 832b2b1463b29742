#include "App/Panel/CellLabel.h"

#include <algorithm>

#include <QPainter>

namespace vc::app::panel {

CellLabel::CellLabel(const QString& text, QColor colour, bool rightAligned, QWidget* parent)
    : QWidget(parent), text_(text), colour_(colour), rightAligned_(rightAligned) {
}

QSize CellLabel::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    return {metrics.horizontalAdvance(text_) + 2 * Margin, metrics.height() + 2 * Margin};
}

QSize CellLabel::minimumSizeHint() const { return {2 * Margin, fontMetrics().height() + 2 * Margin}; }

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
