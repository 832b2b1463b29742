/*
 * Breaks the items into lines and places them. Arrange is the one routine behind heightForWidth,
 * which only measures, and setGeometry, which also moves the items, so both find the same breaks
 * for a given width. The layout owns the items in its list until takeAt hands one to the caller;
 * the destructor deletes the rest.
 */
#include "App/Widgets/FlowLayout.h"

#include <algorithm>

#include <QWidget>

namespace vc::app {

FlowLayout::FlowLayout(QWidget* parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent), horizontal_(horizontalSpacing), vertical_(verticalSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const { return Arrange(QRect(0, 0, width, 0), false); }

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    Arrange(rect, true);
}

// The widest item and the tallest item rather than a row's total, since at the narrowest each item
// can stand on its own line.
QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

int FlowLayout::Arrange(const QRect& rect, bool apply) const {
    const QMargins m = contentsMargins();
    const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    // Lines first, then the items of each line centred on it.
    struct Line {
        int First = 0;
        int Count = 0;
        int Height = 0;
    };
    QList<Line> lines;
    int x = area.x();
    for (int i = 0; i < items_.size(); ++i) {
        const QLayoutItem* item = items_.at(i);
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        // QRect::right() is x + width - 1, hence the + 1. With a width of 100, gaps of 12 and
        // three items of 40, the second ends at 92 and stays, while the third would end at 144 and
        // wraps.
        if (lines.isEmpty() || (x + hint.width() > area.right() + 1 && lines.back().Count > 0)) {
            lines.append(Line{i, 0, 0});
            x = area.x();
        }
        // Counted from the indices, so empty items in between are included and the placing loop
        // has to skip them again.
        lines.back().Count = i - lines.back().First + 1;
        lines.back().Height = std::max(lines.back().Height, hint.height());
        x += hint.width() + horizontal_;
    }
    int y = area.y();
    for (const Line& line : lines) {
        if (apply) {
            int lx = area.x();
            for (int i = line.First; i < line.First + line.Count; ++i) {
                QLayoutItem* item = items_.at(i);
                if (item->isEmpty()) continue;
                const QSize hint = item->sizeHint();
                item->setGeometry(QRect(QPoint(lx, y + (line.Height - hint.height()) / 2), hint));
                lx += hint.width() + horizontal_;
            }
        }
        y += line.Height + vertical_;
    }
    // The last line has no gap below it.
    if (!lines.isEmpty()) y -= vertical_;
    return y - rect.y() + m.bottom();
}

}  // namespace vc::app
