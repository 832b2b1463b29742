/*
 * Breaks a label's text into the lines that fit its rectangle and elides the last one when text
 * remains. Lines does the layout; painting, ShownLines and Cut run it afresh each time, so they
 * follow the current size, font and text with nothing cached. The tooltip event uses Cut to decide
 * whether to show the whole text.
 */
#include "App/Widgets/FittedText.h"

#include <algorithm>

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>

namespace vc::app {

FittedText::FittedText(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    // Neither its text nor its lines ask for room: it takes the place the layout has for it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

QStringList FittedText::Lines(bool* cut) const {
    *cut = false;
    const QString whole = text();
    if (whole.isEmpty()) return {};
    const QRect room = contentsRect();
    const QFontMetrics metrics(font());
    // A height of 50 with a spacing of 16 gives 3 lines; a widget lower than one line still gets
    // one.
    const int most = std::max(1, room.height() / std::max(1, metrics.lineSpacing()));
    QTextLayout layout(whole, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides where the line breaks, so it must be set before the line's length is
        // read.
        line.setLineWidth(room.width());
        // lines.size() + 1 is the number of the current line: with most = 3 and two lines stored,
        // this is the last one allowed. It is elided only if text remains after it.
        if (lines.size() + 1 == most && line.textStart() + line.textLength() < whole.size()) {
            // The last line that fits takes the rest of the text, cut.
            *cut = true;
            // simplified() turns line breaks in the rest into spaces, so that it draws as a single
            // line.
            lines << metrics.elidedText(whole.mid(line.textStart()).simplified(), Qt::ElideRight, room.width());
            break;
        }
        lines << whole.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

QStringList FittedText::ShownLines() const {
    bool cut = false;
    return Lines(&cut);
}

bool FittedText::Cut() const {
    bool cut = false;
    Lines(&cut);
    return cut;
}

// A tooltip set on the widget itself takes precedence and is left to QLabel.
bool FittedText::event(QEvent* event) {
    // The whole text of a cut one, asked for when the pointer rests on it.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        if (Cut()) QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        else QToolTip::hideText();
        return true;
    }
    return QLabel::event(event);
}

void FittedText::paintEvent(QPaintEvent*) {
    const QStringList lines = ShownLines();
    if (lines.isEmpty()) return;
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.setFont(font());
    const QRect room = contentsRect();
    const int spacing = QFontMetrics(font()).lineSpacing();
    const int block = spacing * static_cast<int>(lines.size());
    // Centred unless the alignment asks for the top: two lines of 16 in a height of 60 start 14
    // down. A block taller than the room starts at the top instead of above it.
    int top = room.top() + (alignment() & Qt::AlignTop ? 0 : std::max(0, (room.height() - block) / 2));
    for (const QString& line : lines) {
        painter.drawText(QRect(room.left(), top, room.width(), spacing), Qt::AlignLeft | Qt::AlignVCenter, line);
        top += spacing;
    }
}

}  // namespace vc::app
