/*
 * Builds the copy-group editor and keeps an in-memory list of groups in step with the list widget
 * and the store. A row selected in the list goes through Load into the name, master and slave
 * controls; Save reads them back with ReadEditor, checks the result, changes workingGroups_ and
 * hands the whole list to Store. editingName_ ties the two sides together: it holds the stored
 * name of the group being edited, and none means a new one. Save and DeleteSelected restore the
 * earlier list when Store returns false, and otherwise rebuild the widget through ReloadList.
 */
#include "App/Copy/CopyGroupsTab.h"

#include <algorithm>
#include <exception>

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "App/LaterOnUiThread.h"
#include "App/Widgets/ButtonIcons.h"
#include "App/Utf8.h"
#include "Core/Common/AppLog.h"
#include "Core/Common/Text.h"
#include "Core/Connections/ConnectionStore.h"
#include "Core/Copy/CopyGroupRules.h"
#include "Core/Copy/CopyGroupStore.h"
#include "Core/Panel/TradingDestinations.h"

namespace vc::app::copy {

namespace {

using core::copy::CopyGroup;
using core::copy::CopyLink;

// Path outlines in plain ASCII, which is why Button can convert them with fromLatin1.
constexpr const char* PlusIcon = "M8,3 V13 M3,8 H13";
constexpr const char* TrashIcon = "M3,4.5 H13 M6,4.5 V3 H10 V4.5 M4.5,4.5 L5.2,13.5 H10.8 L11.5,4.5";
constexpr const char* SaveIcon = "M3,2.5 H11.5 L13.5,4.5 V13.5 H3 Z M5.5,2.5 V6 H10.5 V2.5 M5.5,13.5 V9.5 H10.5 V13.5";
constexpr const char* MinusIcon = "M3,8 H13";

// The button has no parent yet; it gets one when the caller adds it to a layout that belongs to a
// widget.
QPushButton* Button(const QString& text, const char* icon) {
    auto* button = new QPushButton(text);
    ButtonIcons::WithIcon(button, QString::fromLatin1(icon));
    return button;
}

QLabel* Grey(const QString& text) {
    auto* label = new QLabel(text);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(128, 128, 128));
    label->setPalette(palette);
    return label;
}

QLabel* Heading(const QString& text) {
    auto* label = new QLabel(text);
    QFont f = label->font();
    f.setWeight(QFont::DemiBold);
    label->setFont(f);
    return label;
}

// The label in mid grey above the control, 4 apart.
QWidget* Field(const QString& label, QWidget* control) {
    auto* field = new QWidget;
    auto* layout = new QVBoxLayout(field);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(Grey(label));
    layout->addWidget(control);
    return field;
}

// Starts with nothing selected, since addItem on an empty box would otherwise leave the first name
// chosen.
QComboBox* Choices(const std::vector<std::string>& names) {
    auto* box = new QComboBox;
    for (const auto& name : names) box->addItem(Q(name));
    box->setCurrentIndex(-1);
    return box;
}

// No name, or a name that is not among the choices (findText gives -1), leaves the box blank.
void Select(QComboBox* box, const std::optional<std::string>& name) {
    box->setCurrentIndex(name ? box->findText(Q(*name), Qt::MatchExactly) : -1);
}

// A blank box reads as an empty string; ReadEditor relies on that to leave out slave rows without
// an account.
std::string Selected(const QComboBox* box) { return box->currentIndex() < 0 ? std::string() : box->currentText().toStdString(); }

QString ItemText(const CopyGroup& group) {
    return Q(group.Name) + QStringLiteral("  (") + QString::number(group.Members().size()) + QStringLiteral(" cuentas)");
}

}  // namespace

// `destinations` is kept by reference and must outlive the tab. Its Connections and Groups may be
// null: the choices or the list then start empty.
CopyGroupsTab::CopyGroupsTab(core::panel::TradingDestinations& destinations, QWidget* parent)
    : QWidget(parent), destinations_(destinations) {
    // The choices for master and slaves are read once, here, in the order of the connection store.
    // Connections of other kinds are left out.
    if (destinations_.Connections)
        for (const auto& c : destinations_.Connections->Connections())
            if (c.Kind == core::connections::ConnectionKind::Ibkr || c.Kind == core::connections::ConnectionKind::Rithmic)
                accountChoices_.push_back(c.Name);
    if (destinations_.Groups) workingGroups_ = destinations_.Groups->Load();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(10);
    QLabel* explanation =
        Grey(QStringLiteral("Lo que pides a la maestra se repite en las esclavas por su factor. Si no puede enviarse a "
                            "todas, no se envía a ninguna. El grupo se elige como destino en el panel de operativa."));
    explanation->setWordWrap(true);
    layout->addWidget(explanation);
    layout->addWidget(Heading(QStringLiteral("Grupos")));
    list_ = new QListWidget;
    list_->setMinimumHeight(90);
    list_->setMaximumHeight(150);
    layout->addWidget(list_);
    auto* buttons = new QWidget;
    auto* buttonsLayout = new QHBoxLayout(buttons);
    buttonsLayout->setContentsMargins(0, 0, 0, 0);
    buttonsLayout->setSpacing(10);
    new_ = Button(QStringLiteral("Nuevo grupo"), PlusIcon);
    delete_ = Button(QStringLiteral("Eliminar"), TrashIcon);
    buttonsLayout->addWidget(new_);
    buttonsLayout->addWidget(delete_);
    buttonsLayout->addStretch(1);
    layout->addWidget(buttons);
    // With the layout's spacing of 10 on both sides, this sets the editor 24 below the buttons (10
    // + 4 + 10) instead of 10.
    auto* spacer = new QFrame;
    spacer->setFixedHeight(4);
    layout->addWidget(spacer);
    name_ = new QLineEdit;
    layout->addWidget(Field(QStringLiteral("Nombre"), name_));
    master_ = Choices(accountChoices_);
    layout->addWidget(Field(QStringLiteral("Maestra"), master_));
    layout->addWidget(Heading(QStringLiteral("Esclavas (cuenta × multiplicador)")));
    // This container's layout holds slave rows and nothing else, because SlaveRows and
    // ClearSlaveRows take each widget in it for a row.
    slaves_ = new QWidget;
    slavesLayout_ = new QVBoxLayout(slaves_);
    slavesLayout_->setContentsMargins(0, 0, 0, 0);
    slavesLayout_->setSpacing(6);
    layout->addWidget(slaves_);
    addSlave_ = Button(QStringLiteral("Añadir esclava"), PlusIcon);
    layout->addWidget(addSlave_, 0, Qt::AlignLeft);
    status_ = new QLabel;
    status_->setWordWrap(true);
    layout->addWidget(status_);
    save_ = Button(QStringLiteral("Guardar"), SaveIcon);
    save_->setMinimumWidth(100);
    layout->addWidget(save_, 0, Qt::AlignLeft);
    layout->addStretch(1);

    // The row number is used directly as an index into workingGroups_, so the widget must list the
    // groups in the same order; ReloadList sees to that. The range check also drops the -1 sent
    // when no row is current.
    connect(list_, &QListWidget::currentRowChanged, this, [this](int index) {
        if (index >= 0 && index < static_cast<int>(workingGroups_.size()))
            Load(workingGroups_[static_cast<std::size_t>(index)]);
    });
    connect(new_, &QPushButton::clicked, this, [this] { StartNew(); });
    connect(delete_, &QPushButton::clicked, this, [this] { DeleteSelected(); });
    connect(save_, &QPushButton::clicked, this, [this] { Save(); });
    connect(addSlave_, &QPushButton::clicked, this, [this] { AddSlaveRow(std::nullopt, 1); });
    // Comes last because it needs the finished controls and the connected row signal: it loads the
    // first group, or starts a new one when the list is empty.
    ReloadList(std::nullopt);
}

// Rebuilds the widget from workingGroups_ and selects the group called `name`. With no name, or
// one that is not found, row 0 is taken.
void CopyGroupsTab::ReloadList(const std::optional<std::string>& name) {
    {
        // Clearing and filling would send row changes, and the handler would load groups into the
        // editor halfway through. The block ends before setCurrentRow below, whose signal is
        // wanted.
        const QSignalBlocker block(list_);
        list_->clear();
        for (const auto& group : workingGroups_) list_->addItem(ItemText(group));
    }
    int index = 0;
    if (name) {
        const auto it = std::find_if(workingGroups_.begin(), workingGroups_.end(),
                                     [&](const CopyGroup& g) { return g.Name == *name; });
        if (it != workingGroups_.end()) index = static_cast<int>(it - workingGroups_.begin());
    }
    if (!workingGroups_.empty()) {
        list_->setCurrentRow(index);
        // Selecting the row it already had loads nothing; the editor follows the list either way.
        if (editingName_ != workingGroups_[static_cast<std::size_t>(index)].Name || list_->currentRow() != index)
            Load(workingGroups_[static_cast<std::size_t>(index)]);
    } else {
        StartNew();
    }
    delete_->setEnabled(!workingGroups_.empty() && editingName_.has_value());
}

// Puts the editor in the state for a new group: no editing name, first account as master and one
// blank slave row with factor 1. Delete is disabled because there is no stored group behind the
// editor.
void CopyGroupsTab::StartNew() {
    {
        const QSignalBlocker block(list_);
        list_->setCurrentRow(-1);
        list_->clearSelection();
    }
    editingName_.reset();
    name_->clear();
    master_->setCurrentIndex(accountChoices_.empty() ? -1 : 0);
    ClearSlaveRows();
    AddSlaveRow(std::nullopt, 1);
    if (accountChoices_.size() < 2)
        ShowStatus(QString::fromUtf8(TooFewConnectionsText), status_->palette().color(QPalette::WindowText));
    else
        status_->clear();
    delete_->setEnabled(false);
}

// Replaces whatever the editor holds, typed text included, and clears the status text.
// group.Slaves is dereferenced unchecked, so it must not be null.
void CopyGroupsTab::Load(const CopyGroup& group) {
    editingName_ = group.Name;
    name_->setText(Q(group.Name));
    Select(master_, group.Master);
    ClearSlaveRows();
    for (const CopyLink& link : *group.Slaves) AddSlaveRow(link.Account, link.Multiplier);
    status_->clear();
    delete_->setEnabled(true);
}

void CopyGroupsTab::AddSlaveRow(const std::optional<std::string>& connection, int multiplier) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    QComboBox* account = Choices(accountChoices_);
    account->setMinimumWidth(120);
    Select(account, connection);
    auto* times = new QLabel(QStringLiteral("×"));
    auto* factor = new QSpinBox;
    // The range is set before the value because the spin box clamps to it: a multiplier of 8 would
    // show as 5.
    factor->setRange(1, MaxMultiplier);
    factor->setSingleStep(1);
    factor->setMinimumWidth(90);
    factor->setValue(multiplier);
    QPushButton* remove = Button(QStringLiteral("Quitar"), MinusIcon);
    layout->addWidget(account);
    layout->addWidget(times, 0, Qt::AlignVCenter);
    layout->addWidget(factor);
    layout->addWidget(remove);
    layout->addStretch(1);
    // The clicked button sits inside the row, so the row cannot be deleted during its own signal;
    // deleteLater waits for the event loop. Dropping the parent takes the row out of slavesLayout_
    // at once, so a Save right after the click no longer reads it.
    connect(remove, &QPushButton::clicked, row, [row] { row->deleteLater(); row->hide(); row->setParent(nullptr); });
    slavesLayout_->addWidget(row);
}

// Finds the controls by type, which works because AddSlaveRow puts exactly one combo box, one spin
// box and one button in a row. The result follows layout order, and ReadEditor keeps that order
// for the slaves.
std::vector<CopyGroupsTab::SlaveRow> CopyGroupsTab::SlaveRows() const {
    std::vector<SlaveRow> rows;
    for (int i = 0; i < slavesLayout_->count(); ++i) {
        QWidget* row = slavesLayout_->itemAt(i)->widget();
        if (!row) continue;
        rows.push_back({row, row->findChild<QComboBox*>(), row->findChild<QSpinBox*>(), row->findChild<QPushButton*>()});
    }
    return rows;
}

// SlaveRows returns a separate vector, so deleting the rows, which shrinks the layout, does not
// disturb the loop.
void CopyGroupsTab::ClearSlaveRows() {
    for (const SlaveRow& row : SlaveRows()) delete row.Row;
}

// Builds a group from the controls without checking it; Validate in Save does that. The name is
// trimmed, and rows without an account are skipped.
CopyGroup CopyGroupsTab::ReadEditor() const {
    CopyGroup group;
    group.Name = std::string(core::common::Text::Trim(name_->text().toStdString()));
    group.Master = Selected(master_);
    std::vector<CopyLink> slaves;
    for (const SlaveRow& row : SlaveRows()) {
        const std::string account = Selected(row.Account);
        if (account.empty()) continue;
        slaves.push_back({account, row.Multiplier->value()});
    }
    // Set even when there are no slaves, so Load can dereference it later.
    group.Slaves = std::make_shared<const std::vector<CopyLink>>(std::move(slaves));
    return group;
}

void CopyGroupsTab::ShowStatus(const QString& text, const QColor& colour) {
    QPalette palette = status_->palette();
    palette.setColor(QPalette::WindowText, colour);
    status_->setPalette(palette);
    status_->setText(text);
}

// True means the store took the list, not that the file is written; the outcome of the write
// arrives later through the callback.
bool CopyGroupsTab::Store(bool tellSaved) {
    try {
        // Thrown so that a missing store takes the same path as a failing Save: logged, shown, and
        // false returned.
        if (!destinations_.Groups) throw std::runtime_error("no hay almacén de grupos");
        // Said once the file is written: a folder that does not answer holds nothing here.
        const QPointer<CopyGroupsTab> self(this);
        // The callback holds a QPointer because the tab may be destroyed before the write ends.
        // `self` is tested inside the UI-thread call, right before the label is touched.
        destinations_.Groups->Save(workingGroups_, [self, tellSaved](const std::string& error) {
            LaterOnUiThread([self, tellSaved, error] {
                if (!self) return;
                if (!error.empty())
                    self->ShowStatus(QStringLiteral("No se pudieron guardar los grupos: ") + QString::fromUtf8(error),
                                     QColor(QString::fromLatin1(ErrorColour)));
                else if (tellSaved)
                    self->ShowStatus(QString::fromUtf8(SavedText), Qt::white);
            });
        });
    } catch (const std::exception& e) {
        core::common::AppLog::Error(std::string("Grupos de copia: no se pudieron guardar: ") + e.what());
        ShowStatus(QStringLiteral("No se pudieron guardar los grupos: ") + QString::fromUtf8(e.what()),
                   QColor(QString::fromLatin1(ErrorColour)));
        return false;
    }
    // Raised without waiting for the write, and not at all when the handover failed.
    destinations_.GroupsChanged();
    return true;
}

// Order matters: validate, change the list, store it, and only then move editingName_ and rebuild
// the widget. An error before that leaves the typed text in place.
void CopyGroupsTab::Save() {
    const CopyGroup group = ReadEditor();
    std::optional<std::string> error = core::copy::CopyGroupRules::Validate(group, MaxMultiplier);
    // A group may keep its own name. Editing "A" and saving as "A" passes, renaming it to an
    // existing "B" is refused, and a new group may not take any name in use.
    if (!error && std::any_of(workingGroups_.begin(), workingGroups_.end(), [&](const CopyGroup& g) {
            return g.Name == group.Name && (!editingName_ || g.Name != *editingName_);
        }))
        error = "Ya existe un grupo llamado «" + group.Name + "»";
    if (error) {
        ShowStatus(Q(*error), QColor(QString::fromLatin1(ErrorColour)));
        return;
    }
    const std::vector<CopyGroup> before = workingGroups_;
    // Looked up by the old name, so a renamed group replaces itself at its old position; a new
    // group goes to the end.
    const auto editing = editingName_ ? std::find_if(workingGroups_.begin(), workingGroups_.end(),
                                                     [&](const CopyGroup& g) { return g.Name == *editingName_; })
                                      : workingGroups_.end();
    if (editing != workingGroups_.end())
        *editing = group;
    else
        workingGroups_.push_back(group);
    if (!Store(true)) {
        workingGroups_ = before;  // the editor keeps what was typed, for another try
        return;
    }
    // Set before ReloadList so that the editor already counts as showing this group under its new
    // name.
    editingName_ = group.Name;
    ReloadList(group.Name);
    // Shown after ReloadList, because a Load in there clears the status text.
    ShowStatus(QString::fromUtf8(SavingText), Qt::white);
}

// Does nothing for a group that was never saved.
void CopyGroupsTab::DeleteSelected() {
    if (!editingName_) return;
    const std::vector<CopyGroup> before = workingGroups_;
    std::erase_if(workingGroups_, [&](const CopyGroup& g) { return g.Name == *editingName_; });
    if (!Store(false)) {
        workingGroups_ = before;
        return;
    }
    // With no editing name left, ReloadList is sure to load the first remaining group, or to start
    // a new one if none remains.
    editingName_.reset();
    ReloadList(std::nullopt);
}

}  // namespace vc::app::copy
