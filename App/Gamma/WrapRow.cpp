/*
 * Lays out items left to right in lines, for both measuring and placing. heightForWidth and
 * setGeometry share Arrange, so the height promised to Qt for a width matches the geometry set
 * later. The layout owns its items and deletes them through takeAt.
 */
#include "App/Gamma/WrapRow.h"

#include <QWidget>

#include <algorithm>
#include <utility>
#include <vector>

namespace vc::app::gamma {

WrapRow::WrapRow(QWidget* parent, int right, int bottom) : QLayout(parent), right_(right), bottom_(bottom) {}

WrapRow::~WrapRow() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void WrapRow::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* WrapRow::takeAt(int index) { return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr; }

QSize WrapRow::minimumSize() const {
    QSize size;
    // The largest single item decides, since lines can wrap down to one item each.
    for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize() + QSize(right_, bottom_));
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void WrapRow::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    Arrange(rect, true);
}

int WrapRow::Arrange(const QRect& rect, bool place) const {
    const QMargins m = contentsMargins();
    const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    int x = area.x(), y = area.y();
    int lineHeight = 0;
    std::vector<std::pair<QLayoutItem*, QPoint>> line;
    // Items wait until their line ends, because centring needs the height of the tallest one.
    auto flush = [&] {
        if (place)
            for (auto& [item, at] : line) {
                const QSize hint = item->sizeHint();
                item->setGeometry(QRect(QPoint(at.x(), at.y() + (lineHeight - hint.height()) / 2), hint));
            }
        line.clear();
    };
    for (QLayoutItem* item : items_) {
        const QSize hint = item->sizeHint();
        // QRect::right() is x + width - 1, hence the + 1: in an area 100 wide from 0, an item 50
        // wide at x 50 still fits. The second test lets a too wide item start a line without
        // leaving an empty one before it.
        if (x + hint.width() > area.right() + 1 && x > area.x()) {
            flush();
            x = area.x();
            y += lineHeight + bottom_;
            lineHeight = 0;
        }
        line.emplace_back(item, QPoint(x, y));
        lineHeight = std::max(lineHeight, hint.height());
        x += hint.width() + right_;
    }
    flush();
    return y + lineHeight + bottom_ - rect.y() + m.bottom();
}

}  // namespace vc::app::gamma
