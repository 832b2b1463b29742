/*
 * Stacks three widgets with two draggable bars between them, placing them by hand without a
 * layout. The middle and bottom take their pinned or hinted heights and the top takes the rest.
 * Pressing a bar must run FreezeHeights first, since both move handlers compute from the heights
 * it records; they then pin new heights and call Arrange.
 */
#include "App/Panel/StackedSections.h"

#include <algorithm>
#include <cmath>

#include <QEvent>

#include "App/Panel/SectionDivider.h"

namespace vc::app::panel {

StackedSections::StackedSections(QWidget* top, QWidget* middle, QWidget* bottom, QWidget* parent)
    : QWidget(parent), top_(top), middle_(middle), bottom_(bottom) {
    top_->setParent(this);
    upper_ = new SectionDivider([this] { FreezeHeights(); }, [this](double d) { MoveUpperDivider(d); },
                                SectionDivider::DefaultHeight, this);
    middle_->setParent(this);
    lower_ = new SectionDivider([this] { FreezeHeights(); }, [this](double d) { MoveLowerDivider(d); },
                                SectionDivider::DefaultHeight, this);
    bottom_->setParent(this);
}

// A pinned height wins over the size hint, and both are held to the limits. The maximum must not
// be below SectionMinimum, as std::clamp requires.
int StackedSections::RowHeight(const QWidget* section, const std::optional<double>& pinned, double maximum) const {
    const double wanted = pinned ? *pinned : static_cast<double>(section->sizeHint().height());
    return static_cast<int>(std::lround(std::clamp(wanted, static_cast<double>(SectionMinimum), maximum)));
}

void StackedSections::Arrange() {
    const int w = width();
    const int dividers = upper_->height() + lower_->height();
    const int middle = RowHeight(middle_, middleHeight_, middleMaximum_);
    const int bottom = RowHeight(bottom_, bottomHeight_, bottomMaximum_);
    // The top never goes below its minimum, so in too short a widget the lower sections extend
    // past the bottom edge.
    const int top = std::max(TopMinimum, height() - dividers - middle - bottom);
    int y = 0;
    top_->setGeometry(0, y, w, top);
    y += top;
    upper_->setGeometry(0, y, w, upper_->height());
    y += upper_->height();
    middle_->setGeometry(0, y, w, middle);
    y += middle;
    lower_->setGeometry(0, y, w, lower_->height());
    y += lower_->height();
    bottom_->setGeometry(0, y, w, bottom);
}

void StackedSections::resizeEvent(QResizeEvent*) { Arrange(); }

bool StackedSections::event(QEvent* event) {
    // Qt posts this event when a child's size hint changes; without a layout here, the rows must
    // be placed again by hand.
    if (event->type() == QEvent::LayoutRequest) Arrange();
    return QWidget::event(event);
}

QSize StackedSections::sizeHint() const {
    const int middle = RowHeight(middle_, middleHeight_, middleMaximum_);
    const int bottom = RowHeight(bottom_, bottomHeight_, bottomMaximum_);
    const int width = std::max({top_->sizeHint().width(), middle_->sizeHint().width(), bottom_->sizeHint().width()});
    return {width, std::max(TopMinimum, top_->sizeHint().height()) + middle + bottom + 2 * SectionDivider::DefaultHeight};
}

QSize StackedSections::minimumSizeHint() const {
    return {0, TopMinimum + 2 * SectionMinimum + 2 * SectionDivider::DefaultHeight};
}

void StackedSections::FreezeHeights() {
    top0_ = top_->height();
    middle0_ = middle_->height();
    bottom0_ = bottom_->height();
    // Lifts the maximum on hinted heights, so from the first drag only the room available limits a
    // section.
    middleMaximum_ = std::numeric_limits<double>::infinity();
    bottomMaximum_ = std::numeric_limits<double>::infinity();
    middleHeight_ = middle0_;
    bottomHeight_ = bottom0_;
}

void StackedSections::MoveUpperDivider(double distance) {
    // The middle can gain only what the top has above its minimum; the bottom keeps its height.
    const double limit = std::max<double>(SectionMinimum, std::max(0.0, top0_ - TopMinimum) + middle0_);
    middleHeight_ = std::clamp(middle0_ - distance, static_cast<double>(SectionMinimum), limit);
    Arrange();
}

void StackedSections::MoveLowerDivider(double distance) {
    const double limit =
        std::max<double>(SectionMinimum, std::max(0.0, top0_ - TopMinimum) + middle0_ + bottom0_ - SectionMinimum);
    const double bottom = std::clamp(bottom0_ - distance, static_cast<double>(SectionMinimum), limit);
    bottomHeight_ = bottom;
    // The middle absorbs the change: from 200 and 150, dragging up by 40 gives 160 and 190, if the
    // limits allow. Once the middle is at its minimum, further growth of the bottom comes from the
    // top.
    middleHeight_ = std::max<double>(SectionMinimum, middle0_ + bottom0_ - bottom);
    Arrange();
}

}  // namespace vc::app::panel
