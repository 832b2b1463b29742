#include "App/Chart/TimeframeChips.h"

#include "App/Utf8.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>

namespace vc::app::chart {

namespace {

QString ChipStyle(bool current) {
    return QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 6px; padding: 3px 10px; "
                          "font-size: 12px; font-weight: 600; min-width: 26px; }"
                          "QPushButton:disabled { color: #5c6370; }")
        .arg(current ? TimeframeChips::OnBackground : TimeframeChips::OffBackground,
             current ? TimeframeChips::OnForeground : TimeframeChips::OffForeground);
}

}  // namespace

TimeframeChips::TimeframeChips(QWidget* parent) : QWidget(parent) {
    // The chips sit on a strip of their natural width; a row given less width cuts the strip at
    // its right edge instead of squeezing the chips into each other.
    strip_ = new QWidget(this);
    row_ = new QHBoxLayout(strip_);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(6);
    strip_->installEventFilter(this);
}

void TimeframeChips::Show(const List& shown, const core::market::Timeframe& current, const List& addable) {
    while (QLayoutItem* item = row_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    for (const core::market::Timeframe* t : shown) {
        const bool isCurrent = t->Code == current.Code;
        const QString label = Q(t->Label);
        const QString code = Q(t->Code);
        auto* chip = new QPushButton(label, strip_);
        chip->setObjectName(QStringLiteral("chip_") + code);
        chip->setMinimumWidth(46);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(ChipStyle(isCurrent));
        chip->setToolTip(isCurrent ? QStringLiteral("Temporalidad actual (") + label + u')' : QStringLiteral("Cambiar a ") + label);
        connect(chip, &QPushButton::clicked, this, [this, code] { Q_EMIT Chosen(code); });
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

    add_ = new QPushButton(QStringLiteral("+"), strip_);
    add_->setObjectName(QStringLiteral("chipAdd"));
    add_->setFixedWidth(28);
    add_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 14px; "
                                       "padding: 1px 0px; font-size: 14px; }"
                                       "QPushButton::menu-indicator { width: 0px; }"
                                       "QPushButton:disabled { color: #5c6370; }")
                            .arg(OffBackground, OffForeground));
    add_->setToolTip(QStringLiteral("Anadir otra temporalidad a esta barra"));
    addMenu_ = new QMenu(add_);
    for (const core::market::Timeframe* t : addable) {
        const QString code = Q(t->Code);
        connect(addMenu_->addAction(Q(t->Label)), &QAction::triggered, this, [this, code] { Q_EMIT AddRequested(code); });
    }
    add_->setMenu(addMenu_);
    add_->setEnabled(!addable.empty());
    row_->addWidget(add_, 0, Qt::AlignVCenter);
    add_->show();
    PlaceStrip();
    updateGeometry();
}

bool TimeframeChips::eventFilter(QObject* watched, QEvent* event) {
    // The strip is placed by hand: whatever changes its natural size resizes it and tells the header.
    if (watched == strip_ && event->type() == QEvent::LayoutRequest) {
        PlaceStrip();
        updateGeometry();
    }
    return QWidget::eventFilter(watched, event);
}

QSize TimeframeChips::sizeHint() const { return strip_->sizeHint(); }

QSize TimeframeChips::minimumSizeHint() const { return {0, strip_->sizeHint().height()}; }

void TimeframeChips::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceStrip();
}

void TimeframeChips::PlaceStrip() {
    const QSize natural = strip_->sizeHint();
    strip_->setGeometry(0, (height() - natural.height()) / 2, natural.width(), natural.height());
}

std::vector<QPushButton*> TimeframeChips::Chips() const {
    std::vector<QPushButton*> chips;
    for (int i = 0; i < row_->count(); ++i)
        if (auto* b = qobject_cast<QPushButton*>(row_->itemAt(i)->widget()); b && b != add_) chips.push_back(b);
    return chips;
}

QMenu* TimeframeChips::RemoveMenuOf(const QPushButton* chip) const {
    return chip ? chip->findChild<QMenu*>(QStringLiteral("removeMenu")) : nullptr;
}

}  // namespace vc::app::chart
