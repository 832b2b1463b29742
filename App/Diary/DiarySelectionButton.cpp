/*
 * A button keeps a set of chosen names, where an empty set stands for no filtering. The caller
 * supplies the names through SetOptions and reads the choice back with Selected after Changed is
 * raised. A click opens a popup that is built on first use, whose check boxes are drawn from
 * options_ and selected_ and write back into selected_. RebuildBoxes and UpdateCaption bring the
 * popup and the caption in line after the state changes.
 */
#include "App/Diary/DiarySelectionButton.h"

#include <algorithm>

#include <QCheckBox>
#include <QCollator>
#include <QFrame>
#include <QLocale>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "App/Widgets/ButtonIcons.h"
#include "App/Widgets/OnScreen.h"
#include "App/Diary/DiaryPalette.h"

namespace vc::app::diary {

namespace {
QString Funnel() {
    return QString::fromLatin1(DiarySelectionButton::FunnelIcon.data(),
                               static_cast<int>(DiarySelectionButton::FunnelIcon.size()));
}
}  // namespace

DiarySelectionButton::DiarySelectionButton(QString title, QWidget* parent)
    : QPushButton(parent), title_(std::move(title)) {
    setMinimumHeight(32);
    setStyleSheet(QStringLiteral("QPushButton { padding: 4px 14px; }"));
    ButtonIcons::SetText(this, Caption(title_, selected_), Funnel());
    connect(this, &QPushButton::clicked, this, [this] { ShowFlyout(); });
}

// The flyout is created without a parent, so no Qt parent deletes it; if it was never opened the
// pointer is null and the delete does nothing.
DiarySelectionButton::~DiarySelectionButton() { delete flyout_; }

QString DiarySelectionButton::Caption(const QString& title, const std::set<std::string>& selected) {
    if (selected.empty()) return title + QStringLiteral(": todos");
    if (selected.size() == 1) return title + QStringLiteral(": ") + QString::fromStdString(*selected.begin());
    return title + QStringLiteral(": ") + QString::number(selected.size());
}

// Hands out a copy of the set, so later clicks do not alter a filter that is already in use.
std::shared_ptr<const core::journal::JournalFilter::NameSet> DiarySelectionButton::Selected() const {
    if (selected_.empty()) return nullptr;
    return std::make_shared<const core::journal::JournalFilter::NameSet>(selected_.begin(), selected_.end());
}

void DiarySelectionButton::SetOptions(std::vector<std::string> options) {
    QCollator collator{QLocale(QLocale::Spanish, QLocale::Spain)};
    std::sort(options.begin(), options.end(), [&](const std::string& a, const std::string& b) {
        const int order = collator.compare(QString::fromStdString(a), QString::fromStdString(b));
        // The collator can rank different strings as equal; the plain comparison then decides, so
        // that exact repetitions end up side by side for std::unique.
        return order != 0 ? order < 0 : a < b;
    });
    options.erase(std::unique(options.begin(), options.end()), options.end());
    // DiaryWindow calls this on each refresh, also while a check box is still delivering its
    // toggled signal; an unchanged list leaves the boxes in place.
    if (options == options_) return;
    options_ = std::move(options);
    // If the last chosen name goes, the selection becomes empty and so means all again.
    std::erase_if(selected_, [this](const std::string& s) {
        return std::find(options_.begin(), options_.end(), s) == options_.end();
    });
    RebuildBoxes();
    UpdateCaption();
}

QFrame* DiarySelectionButton::Flyout() {
    if (flyout_) return flyout_;
    flyout_ = new QFrame(nullptr, Qt::Popup);
    flyout_->setObjectName(QStringLiteral("diaryFlyout"));
    flyout_->setStyleSheet(QStringLiteral("#diaryFlyout { background: %1; border: 1px solid %2; border-radius: 6px; }")
                               .arg(DiaryPalette::Surface.name(), DiaryPalette::Border.name()));
    auto* layout = new QVBoxLayout(flyout_);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(10);
    auto* list = new QWidget(flyout_);
    list->setMinimumWidth(160);
    boxes_ = new QVBoxLayout(list);
    boxes_->setContentsMargins(0, 0, 0, 0);
    boxes_->setSpacing(4);
    layout->addWidget(list);
    clear_ = new QPushButton(flyout_);
    ButtonIcons::SetText(clear_, QStringLiteral("Quitar filtro"), Funnel());
    // The set is emptied before the boxes are rebuilt, so they come back unchecked and Changed is
    // raised once, not once per box.
    connect(clear_, &QPushButton::clicked, this, [this] {
        selected_.clear();
        RebuildBoxes();
        UpdateCaption();
        Q_EMIT Changed();
    });
    layout->addWidget(clear_);
    // Options set before the popup existed were only stored, so the boxes are filled in here.
    RebuildBoxes();
    return flyout_;
}

QPushButton* DiarySelectionButton::ClearButton() {
    Flyout();
    return clear_;
}

std::vector<QCheckBox*> DiarySelectionButton::CheckBoxes() const {
    std::vector<QCheckBox*> out;
    if (!boxes_) return out;
    for (int i = 0; i < boxes_->count(); ++i)
        if (auto* box = qobject_cast<QCheckBox*>(boxes_->itemAt(i)->widget())) out.push_back(box);
    return out;
}

void DiarySelectionButton::ShowFlyout() {
    QFrame* flyout = Flyout();
    OnScreen::ShowPopup(flyout, mapToGlobal(QPoint(0, height() + 2)));
}

void DiarySelectionButton::RebuildBoxes() {
    if (!boxes_) return;
    // takeAt passes ownership of the layout item but the item does not own its widget, so both are
    // deleted.
    while (QLayoutItem* item = boxes_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const std::string& option : options_) {
        auto* box = new QCheckBox(QString::fromStdString(option));
        {
            const QSignalBlocker quiet(box);
            box->setChecked(selected_.contains(option));
        }
        // Connected after the initial state is set, so restoring a check does not count as a
        // choice. The name is captured by value because options_ can be replaced later.
        connect(box, &QCheckBox::toggled, this, [this, option](bool on) {
            if (on)
                selected_.insert(option);
            else
                selected_.erase(option);
            UpdateCaption();
            Q_EMIT Changed();
        });
        boxes_->addWidget(box);
    }
    if (flyout_) flyout_->adjustSize();
}

void DiarySelectionButton::UpdateCaption() { ButtonIcons::SetText(this, Caption(title_, selected_)); }

}  // namespace vc::app::diary
