/*
 * Builds a row of timeframe buttons and scrolls it by whole chips when the row is too narrow. Show
 * rebuilds the chips and the "+" button from the lists it is given; clicks and menu entries then
 * leave as signals that carry a timeframe's code. Arrange does all the placing by hand, from size
 * hints and from first_, the index of the leftmost chip in view. Arrows, wheel, resizing and Show
 * change first_ or the available width and then run Arrange, which also corrects an index that no
 * longer fits.
 */
#include "App/Chart/TimeframeChips.h"

#include "App/Utf8.h"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QWheelEvent>

namespace vc::app::chart {

namespace {

// Used both as the layout's spacing and in Extent's sums; the two must agree, or the scroll
// offsets miss the chips' real edges.
constexpr int ChipGap = 6;
constexpr int AddWidth = 28;
constexpr int AddGap = 6;
constexpr int ArrowWidth = 18;
constexpr int ArrowGap = 4;
constexpr int LeastView = 20;

// The "+" and the arrows: a round button of the chips' "off" colours.
QString RoundStyle(int radius, int fontSize) {
    return QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: %3px; padding: 1px 0px; "
                          "font-size: %4px; }"
                          "QPushButton:disabled { color: #5c6370; }")
        .arg(QLatin1String(TimeframeChips::OffBackground), QLatin1String(TimeframeChips::OffForeground))
        .arg(radius)
        .arg(fontSize);
}

QString ChipStyle(bool current) {
    return QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 6px; padding: 3px 10px; "
                          "font-size: 12px; font-weight: 600; min-width: 26px; }"
                          "QPushButton:disabled { color: #5c6370; }")
        .arg(current ? TimeframeChips::OnBackground : TimeframeChips::OffBackground,
             current ? TimeframeChips::OnForeground : TimeframeChips::OffForeground);
}

}  // namespace

TimeframeChips::TimeframeChips(QWidget* parent) : QWidget(parent) {
    // The chips sit on a strip of their natural width, seen through a view that a narrower row
    // scrolls instead of squeezing the chips into each other.
    view_ = new QWidget(this);
    strip_ = new QWidget(view_);
    row_ = new QHBoxLayout(strip_);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(ChipGap);
    // The strip belongs to no outer layout, so a change in its chips would otherwise resize
    // nothing; the filter catches the request.
    strip_->installEventFilter(this);
    const auto arrow = [this](const QString& text, const QString& tip, int direction) {
        auto* button = new QPushButton(text, this);
        button->setFixedWidth(ArrowWidth);
        button->setStyleSheet(RoundStyle(6, 14));
        button->setToolTip(tip);
        // Holding an arrow down repeats its click, so the row keeps moving chip by chip.
        button->setAutoRepeat(true);
        button->hide();
        connect(button, &QPushButton::clicked, this, [this, direction] { Step(direction); });
        return button;
    };
    back_ = arrow(QStringLiteral("‹"), QStringLiteral("Temporalidades anteriores de la barra"), -1);
    forward_ = arrow(QStringLiteral("›"), QStringLiteral("Temporalidades siguientes de la barra"), 1);
}

void TimeframeChips::Show(const List& shown, const core::market::Timeframe& current, const List& addable) {
    // A receiver of Chosen or RemoveRequested may call this while the old chip's own signal is
    // still running, hence deleteLater. Hiding takes the old chip off the strip at once; takeAt
    // hands over the layout item, which must be deleted separately from its widget.
    while (QLayoutItem* item = row_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // Stays 0 when the current timeframe is not among the shown ones, so the first chip is then
    // the one kept in sight.
    current_ = 0;
    for (const core::market::Timeframe* t : shown) {
        const bool isCurrent = t->Code == current.Code;
        // The chip is not in the layout yet, so the count is the index it is about to get.
        if (isCurrent) current_ = static_cast<std::size_t>(row_->count());
        const QString label = Q(t->Label);
        const QString code = Q(t->Code);
        auto* chip = new QPushButton(label, strip_);
        chip->setObjectName(QStringLiteral("chip_") + code);
        chip->setMinimumWidth(46);
        // Out of the view it is hidden, its place on the strip kept.
        QSizePolicy policy = chip->sizePolicy();
        // Without this, hiding a chip would shrink the strip's size hint, and Arrange would judge
        // the row by a width that depends on its own last result.
        policy.setRetainSizeWhenHidden(true);
        chip->setSizePolicy(policy);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(ChipStyle(isCurrent));
        chip->setToolTip(isCurrent ? QStringLiteral("Temporalidad actual (") + label + u')' : QStringLiteral("Cambiar a ") + label);
        // The code is captured by value, so a later click does not depend on the Timeframe
        // pointers passed in.
        connect(chip, &QPushButton::clicked, this, [this, code] { Q_EMIT Chosen(code); });
        // With these two conditions the menus cannot remove the last chip.
        if (shown.size() > 1 && !isCurrent) {
            auto* menu = new QMenu(chip);
            menu->setObjectName(QStringLiteral("removeMenu"));
            QAction* remove = menu->addAction(QStringLiteral("Quitar ") + label + QStringLiteral(" de la barra"));
            connect(remove, &QAction::triggered, this, [this, code] { Q_EMIT RemoveRequested(code); });
            chip->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(chip, &QWidget::customContextMenuRequested, menu,
                    [chip, menu](const QPoint& at) { menu->popup(chip->mapToGlobal(at)); });
        } else {
            chip->setContextMenuPolicy(Qt::NoContextMenu);
        }
        row_->addWidget(chip, 0, Qt::AlignVCenter);
        // Shown now, not when the layout gets round to it: the row measures its chips right away.
        chip->show();
    }

    // Made anew with its menu: an entry of the old menu may be the one whose trigger is running.
    if (add_) {
        add_->hide();
        add_->deleteLater();
    }
    add_ = new QPushButton(QStringLiteral("+"), this);
    add_->setObjectName(QStringLiteral("chipAdd"));
    add_->setFixedWidth(AddWidth);
    add_->setStyleSheet(RoundStyle(14, 14) + QStringLiteral("QPushButton::menu-indicator { width: 0px; }"));
    add_->setToolTip(QStringLiteral("Anadir otra temporalidad a esta barra"));
    // A child of the button, so the old menu goes when the old button is deleted.
    addMenu_ = new QMenu(add_);
    for (const core::market::Timeframe* t : addable) {
        const QString code = Q(t->Code);
        connect(addMenu_->addAction(Q(t->Label)), &QAction::triggered, this, [this, code] { Q_EMIT AddRequested(code); });
    }
    add_->setMenu(addMenu_);
    add_->setEnabled(!addable.empty());
    add_->show();
    ScrollToChip(current_);
    updateGeometry();
}

// The base call lets the event through, so the strip's own layout still handles it.
bool TimeframeChips::eventFilter(QObject* watched, QEvent* event) {
    // The strip is placed by hand: whatever changes its natural size places it anew and tells the header.
    if (watched == strip_ && event->type() == QEvent::LayoutRequest) {
        Arrange();
        updateGeometry();
    }
    return QWidget::eventFilter(watched, event);
}

int TimeframeChips::StripWidth() const { return row_->count() > 0 ? strip_->sizeHint().width() : 0; }

// Left edge and exclusive right edge, summed from size hints because the layout may not have run
// yet. Chips 46, 60 and 50 wide give 0–46, 52–112 and 118–168. An index past the end gives an
// empty range.
std::pair<int, int> TimeframeChips::Extent(std::size_t index) const {
    int left = 0;
    const std::vector<QPushButton*> chips = Chips();
    for (std::size_t i = 0; i < chips.size(); ++i) {
        const int width = std::max(chips[i]->sizeHint().width(), chips[i]->minimumWidth());
        if (i == index) return {left, left + width};
        left += width + ChipGap;
    }
    return {left, left};
}

// The same sum as Arrange's scrolling test, so a row given this width shows every chip without
// arrows: a strip of 168 needs 168 + 6 + 28 = 202.
QSize TimeframeChips::sizeHint() const {
    const int strip = StripWidth();
    const int height = std::max(strip_->sizeHint().height(), add_ ? add_->sizeHint().height() : 0);
    return {strip + (strip > 0 ? AddGap : 0) + AddWidth, height};
}

QSize TimeframeChips::minimumSizeHint() const {
    const QSize natural = sizeHint();
    // The arrows, a glimpse of the chips and the "+".
    return {std::min(natural.width(), 2 * ArrowWidth + 2 * ArrowGap + LeastView + AddGap + AddWidth), natural.height()};
}

QRect TimeframeChips::ChipsView() const { return view_->geometry(); }

// Resizing brings the current chip back into sight, even if the user had scrolled away from it.
void TimeframeChips::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ScrollToChip(current_);
}

void TimeframeChips::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    const int turn = delta.y() != 0 ? delta.y() : delta.x();
    // A hidden back arrow means the row is not scrolling; the ignored event can then go on to the
    // parent widget.
    if (back_->isHidden() || turn == 0) {
        event->ignore();
        return;
    }
    Step(turn > 0 ? -1 : 1);
    event->accept();
}

// With chips 46, 60 and 50 wide and a view of 120, the count from chip 0 is 2 (the third ends at
// 168); from chip 1 it is also 2, as 168 - 52 = 116.
std::size_t TimeframeChips::ShownCount(int viewWidth) const {
    const std::size_t count = Chips().size();
    const int left = Extent(first_).first;
    std::size_t shown = 0;
    while (first_ + shown < count && Extent(first_ + shown).second - left <= viewWidth) ++shown;
    // A view narrower than a chip still shows the first one, cut, to be pressed.
    return first_ < count ? std::max<std::size_t>(shown, 1) : 0;
}

void TimeframeChips::Arrange() {
    const int height = this->height();
    const int strip = StripWidth();
    const int stripHeight = strip_->sizeHint().height();
    const std::vector<QPushButton*> chips = Chips();
    const bool scrolls = strip > 0 && width() < strip + AddGap + AddWidth;
    const auto centred = [height](QWidget* w, int x, int width) {
        const int h = w->sizeHint().height();
        w->setGeometry(x, (height - h) / 2, width, h);
    };
    int addX = strip + (strip > 0 ? AddGap : 0);
    QRect view(0, 0, strip, height);
    if (scrolls) {
        const int left = ArrowWidth + ArrowGap;
        // At width 150 the "+" starts at 122 and the view spans 22 to 94, 72 wide. The lower bound
        // of 50 keeps the view's width from going below 0 in a very narrow row.
        addX = std::max(width() - AddWidth, left + ArrowGap + ArrowWidth + AddGap);
        view = QRect(left, 0, addX - AddGap - ArrowWidth - ArrowGap - left, height);
        centred(back_, 0, ArrowWidth);
        // QRect::right() is the last column inside the rectangle, hence the + 1.
        centred(forward_, view.right() + 1 + ArrowGap, ArrowWidth);
    } else {
        first_ = 0;
    }
    // The row may have lost chips since the last call. The empty case is separate because size() -
    // 1 would wrap around.
    first_ = std::min(first_, chips.empty() ? 0 : chips.size() - 1);
    // Back while the last chips leave room for one more before them.
    while (scrolls && first_ > 0 && Extent(chips.size() - 1).second - Extent(first_ - 1).first <= view.width()) --first_;
    const std::size_t shown = scrolls ? ShownCount(view.width()) : chips.size();
    for (std::size_t i = 0; i < chips.size(); ++i) chips[i]->setVisible(i >= first_ && i < first_ + shown);
    back_->setVisible(scrolls);
    forward_->setVisible(scrolls);
    back_->setEnabled(first_ > 0);
    forward_->setEnabled(first_ + shown < chips.size());
    view_->setGeometry(view);
    // A negative offset puts chip first_ at the view's left edge; the view clips the rest.
    strip_->setGeometry(-(chips.empty() ? 0 : Extent(first_).first), (height - stripHeight) / 2, strip, stripHeight);
    if (add_) centred(add_, addX, AddWidth);
}

void TimeframeChips::Step(int direction) {
    const std::size_t count = Chips().size();
    if (direction < 0 && first_ > 0) --first_;
    else if (direction > 0 && first_ + ShownCount(view_->width()) < count) ++first_;
    Arrange();
}

// Moves no further than needed: a chip to the left becomes the first one, a chip to the right is
// approached until it is whole. The first Arrange refreshes the arrows' state and the view width
// that the loop reads; the second applies the new first_.
void TimeframeChips::ScrollToChip(std::size_t index) {
    Arrange();
    if (back_->isHidden() || index >= Chips().size()) return;
    if (index < first_) first_ = index;
    while (first_ < index && first_ + ShownCount(view_->width()) <= index) ++first_;
    Arrange();
}

// Read from the layout, hidden chips included, so indices match first_, current_ and Extent.
std::vector<QPushButton*> TimeframeChips::Chips() const {
    std::vector<QPushButton*> chips;
    for (int i = 0; i < row_->count(); ++i)
        if (auto* b = qobject_cast<QPushButton*>(row_->itemAt(i)->widget())) chips.push_back(b);
    return chips;
}

QMenu* TimeframeChips::RemoveMenuOf(const QPushButton* chip) const {
    return chip ? chip->findChild<QMenu*>(QStringLiteral("removeMenu")) : nullptr;
}

}  // namespace vc::app::chart
