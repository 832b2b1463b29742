/*
 * Builds the shortcut editor from the action list and turns key presses in its boxes into stored
 * shortcuts. A press goes from eventFilter through KeyGestureText to Assign, which hands the text
 * to the store, shows the returned message and lets Refresh reread the boxes. The boxes hold no
 * state of their own: what they show comes from the store after each attempt, so a refused
 * combination does not stay on screen. Row fills the two maps that Refresh and the lookups by
 * action id read, so the rows must exist before the first Refresh.
 */
#include "App/Settings/HotkeysDialog.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "App/Widgets/ButtonIcons.h"
#include "App/Dialogs/DialogKit.h"
#include "App/Settings/KeyGestureText.h"
#include "App/Utf8.h"
#include "Core/Settings/HotkeyActions.h"
#include "Core/Settings/HotkeyStore.h"

namespace vc::app::settings {

namespace {

using core::settings::HotkeyAction;
using core::settings::HotkeyActions;
using core::settings::HotkeySection;
using core::settings::HotkeyStore;

constexpr std::string_view UndoIcon = "M5,4 L2.5,6.5 L5,9 M2.5,6.5 H10 A3.5,3.5 0 0 1 10,13.5 H7";
constexpr std::string_view MinusIcon = "M3.5,8 H12.5";
constexpr std::string_view ChartIcon = "M2,12 L5.5,7.5 L8.5,10 L14,3.5";

}  // namespace

// Keeps a reference to the store, not a copy, so the store must outlive the dialog.
HotkeysDialog::HotkeysDialog(HotkeyStore& store, QWidget* parent) : QDialog(parent), store_(store) {
    setWindowTitle(QStringLiteral("Atajos de teclado"));
    setFixedWidth(680);

    std::vector<QWidget*> sections;
    for (HotkeySection section : {HotkeySection::Trading, HotkeySection::Drawing}) {
        std::vector<QWidget*> rows;
        // Goes through the whole action list once per section, so rows keep the list's order
        // inside their section. An action of a section that is not in the outer list gets no row
        // here.
        for (const HotkeyAction& action : HotkeyActions::All())
            if (action.Section == section) rows.push_back(Row(action.Id, Q(action.Label)));
        const bool first = section == HotkeySection::Trading;
        sections.push_back(DialogKit::Section(Q(first ? DialogKit::RisingLineIcon : ChartIcon),
                                              first ? QStringLiteral("Operativa") : QStringLiteral("Dibujo"),
                                              first ? DialogKit::Blue : DialogKit::Violet, rows));
    }
    std::vector<QWidget*> fixed;
    // Plain labels without a box or an entry in boxes_, so neither the event filter nor Refresh
    // touches them.
    for (const HotkeyStore::FixedShortcut& shortcut : HotkeyStore::FixedShortcuts) {
        auto* text = new QLabel(Q(shortcut.Sequence) + QStringLiteral("  ·  ") + Q(shortcut.Description));
        text->setStyleSheet(QStringLiteral("color: #93a0b1;"));
        fixed.push_back(text);
    }
    sections.push_back(
        DialogKit::Section(Q(KeyboardIcon), QStringLiteral("Fijos (no se pueden cambiar)"), DialogKit::Amber, fixed));
    status_ = new QLabel();
    status_->setObjectName(QStringLiteral("hotkeysStatus"));
    status_->setWordWrap(true);
    status_->setMinimumHeight(20);
    status_->setStyleSheet(QStringLiteral("color: #f85149;"));
    sections.push_back(status_);

    reset_ = DialogKit::Action(QStringLiteral("Restablecer todos"), Q(UndoIcon), false, 170);
    reset_->setObjectName(QStringLiteral("hotkeysReset"));
    // Push buttons inside a QDialog are auto-default unless told otherwise, and Enter could then
    // trigger the reset while it has the focus.
    reset_->setAutoDefault(false);
    close_ = DialogKit::Action(QStringLiteral("Cerrar"), Q(DialogKit::CloseIcon), true, 112);
    close_->setObjectName(QStringLiteral("hotkeysClose"));
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
    connect(reset_, &QPushButton::clicked, this, [this] {
        QString message;
        try {
            store_.ResetAll();
        } catch (const std::exception& e) {
            message = QString::fromUtf8(e.what());
        }
        // Runs after a failure too, so the boxes show what the store really holds. The message is
        // empty after a successful reset, which wipes an earlier error from the status line.
        Refresh();
        status_->setText(message);
    });

    DialogKit::Frame(this, Q(KeyboardIcon), QStringLiteral("Atajos de teclado"),
                     QStringLiteral("Pulsa el campo y teclea la combinación que quieras"), DialogKit::Blue,
                     DialogKit::Page(sections), reset_, {close_});
    close_->setDefault(true);  // once it is inside the dialog
    Refresh();
    // Asks for 400 pixels more than the size hint but no more than the dialog's maximum height.
    // With a hint of 300 and a maximum of 650 it becomes 650, not 700.
    resize(680, std::min(sizeHint().height() + 400, maximumHeight()));
}

// Builds one action's line and registers its box and button under the action id. A second call
// with the same id would replace the map entries, and Refresh would then skip the first box.
QWidget* HotkeysDialog::Row(const std::string& actionId, const QString& label) {
    auto* row = new QWidget();
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    grid->setColumnStretch(0, 1);
    auto* text = new QLabel(label);
    text->setStyleSheet(QStringLiteral("color: #e8ecf1;"));
    grid->addWidget(text, 0, 0, Qt::AlignVCenter);

    auto* box = new QLineEdit();
    box->setObjectName(QString::fromStdString("shortcut-" + actionId));
    // Typing must not edit the text directly: a press is caught by the event filter and comes back
    // as the store's sequence.
    box->setReadOnly(true);
    box->setFixedWidth(170);
    box->setAlignment(Qt::AlignCenter);
    box->setPlaceholderText(QStringLiteral("sin atajo"));
    box->installEventFilter(this);
    // The filter recognises a shortcut box by this property and reads from it which action to
    // bind.
    box->setProperty("actionId", QString::fromStdString(actionId));
    grid->addWidget(box, 0, 1);

    auto* remove = DialogKit::Action(QStringLiteral("Quitar"), Q(MinusIcon), false, 0);
    remove->setAutoDefault(false);
    remove->setObjectName(QString::fromStdString("remove-" + actionId));
    // Removing is an assignment of the empty text, so it takes the same path as a recorded key.
    // The id is captured by copy because the parameter is gone when the click comes.
    connect(remove, &QPushButton::clicked, this, [this, actionId] { Assign(actionId, std::string()); });
    grid->addItem(new QSpacerItem(10, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), 0, 2);
    grid->addWidget(remove, 0, 3);

    boxes_[actionId] = box;
    removes_[actionId] = remove;
    return row;
}

// Sees the events of the boxes before they do. Key presses in a box are consumed whatever they
// are, so Esc does not close the dialog and Tab does not leave the box; other events go to the
// base class.
bool HotkeysDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        auto* box = qobject_cast<QLineEdit*>(watched);
        if (box && box->property("actionId").isValid()) {
            // An accepted override tells Qt not to fire a shortcut bound to the same keys, and the
            // combination then arrives here as an ordinary press.
            event->accept();
            if (event->type() == QEvent::ShortcutOverride) return false;  // the key comes as a press
            const std::string text = KeyGestureText::From(*static_cast<QKeyEvent*>(event));
            // Empty while only a modifier is down. Pressing Ctrl, then Shift, then K thus binds
            // once, at the K, instead of clearing the shortcut at the first key.
            if (!text.empty()) Assign(box->property("actionId").toString().toStdString(), text);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void HotkeysDialog::Assign(const std::string& actionId, const std::string& text) {
    const std::string message = store_.SetSequence(actionId, text);
    status_->setText(QString::fromStdString(message));
    // Rereads all boxes and not just this one, so the refused case and any change the store made
    // elsewhere are both shown.
    Refresh();
}

void HotkeysDialog::Refresh() {
    for (const auto& [id, box] : boxes_) box->setText(QString::fromStdString(store_.Sequence(id)));
}

// Null for an id without a row; find is used so that asking does not add an entry.
QLineEdit* HotkeysDialog::ShortcutBox(const std::string& actionId) const {
    const auto it = boxes_.find(actionId);
    return it == boxes_.end() ? nullptr : it->second;
}

QPushButton* HotkeysDialog::RemoveButton(const std::string& actionId) const {
    const auto it = removes_.find(actionId);
    return it == removes_.end() ? nullptr : it->second;
}

}  // namespace vc::app::settings
