/*
 * Joins a strip of checkable buttons to a stack of pages. Each button's id in the group is the
 * index of its page, so a click passes straight from the group to the stack, and Header finds a
 * button by page index.
 */
#include "App/Panel/PanelTabs.h"

#include <QButtonGroup>
#include <QLayout>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "App/Panel/PanelBox.h"
#include "App/Panel/PanelHeaderStyle.h"

namespace vc::app::panel {

PanelTabs::PanelTabs(QWidget* parent)
    : QWidget(parent), strip_(PanelHeaderStyle::TabStrip()), headers_(new QButtonGroup(this)),
      pages_(new QStackedWidget) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(strip_);
    // The stretch of 1 gives the pages the spare height.
    layout->addWidget(PanelHeaderStyle::BelowTabStrip(pages_), 1);
    headers_->setExclusive(true);
    connect(headers_, &QButtonGroup::idClicked, pages_, &QStackedWidget::setCurrentIndex);
}

void PanelTabs::AddTab(const QString& header, QWidget* content) {
    auto* button = new QToolButton;
    button->setText(header);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setStyleSheet(QStringLiteral("QToolButton { padding: 4px 10px; border: none; color: #c9d1d9; }"
                                         "QToolButton:checked { background: #1c2128; color: white; "
                                         "border-bottom: 2px solid #1f6feb; }"));
    const int index = pages_->addWidget(content);
    headers_->addButton(button, index);
    strip_->layout()->addWidget(button);
    // The stack shows its first page by itself, so the first button is checked to match.
    if (index == 0) button->setChecked(true);
}

int PanelTabs::Count() const { return pages_->count(); }

QString PanelTabs::HeaderText(int index) const {
    const QAbstractButton* button = Header(index);
    return button ? button->text() : QString();
}

QAbstractButton* PanelTabs::Header(int index) const { return headers_->button(index); }

int PanelTabs::CurrentIndex() const { return pages_->currentIndex(); }

void PanelTabs::SetCurrentIndex(int index) {
    // Checking a button in code does not emit idClicked, so the page is switched separately. For
    // an index without a tab there is no button, and the stack ignores the call.
    if (QAbstractButton* button = Header(index)) button->setChecked(true);
    pages_->setCurrentIndex(index);
}

}  // namespace vc::app::panel
