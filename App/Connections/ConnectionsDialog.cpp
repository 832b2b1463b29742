/*
 * Shows the saved connections in a table with a status line and a message log, edits one profile
 * at a time, and connects and disconnects by hand. After a change to the store or a service,
 * Refresh reads both again and redraws the dialog from them. Between calls the dialog keeps only
 * the names of the selected and the edited profile and looks the profiles up anew. Attempts run on
 * the worker pool and post their end back to the UI thread, where the widgets are touched.
 */
#include "App/Connections/ConnectionsDialog.h"

#include <algorithm>
#include <exception>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <boost/asio/co_spawn.hpp>

#include "App/Widgets/ButtonIcons.h"
#include "App/Widgets/CoalescedRefresh.h"
#include "App/Connections/ConnectionEditorValues.h"
#include "App/Connections/ConnectionIcons.h"
#include "App/Connections/ConnectionStatusTexts.h"
#include "App/Connections/ConnectionsSnapshot.h"
#include "App/Connections/IbkrConnection.h"
#include "App/Connections/RithmicConnection.h"
#include "App/Connections/StatusColours.h"
#include "App/Dialogs/DialogKit.h"
#include "App/Widgets/OutlineIcon.h"
#include "App/Utf8.h"
#include "Core/Common/AppLog.h"
#include "Core/Common/Text.h"
#include "Core/Common/WorkerPool.h"
#include "Core/Connections/ConnectionKinds.h"
#include "Core/Connections/ConnectionRules.h"
#include "Core/Connections/ConnectionStore.h"
#include "Core/Connections/RithmicGateways.h"
#include "Core/Common/Errors.h"

namespace vc::app::connections {

using core::common::Text;
using core::connections::Connection;
using core::connections::ConnectionKind;
using core::connections::ConnectionKinds;
using core::connections::ConnectionRules;
using core::connections::RithmicGateways;

namespace {

// A reason written as a sentence, to follow a colon.
QString LowerFirst(QString text) {
    if (!text.isEmpty()) text[0] = text[0].toLower();
    return text;
}

// Column widths of the table; 0 is the column that takes the rest.
constexpr int ColumnWidths[] = {160, 0, 120, 120, 150, 44, 44, 130};
constexpr std::string_view EvenRow = "#14171c";
constexpr std::string_view OddRow = "#1c2331";
constexpr std::string_view HeaderRow = "#30363d";
constexpr std::string_view EditorBackground = "#1c2128";
constexpr std::string_view IconEnabled = "#c9d1d9";
constexpr std::string_view IconDisabled = "#6e7681";

// Makes an empty row and hands its grid back through the last parameter. The caller fills the grid
// with Place and adds the frame to the table's layout; the header and the profile rows share it.
QFrame* RowBox(std::string_view background, int vertical, QGridLayout** grid) {
    auto* frame = new QFrame();
    frame->setObjectName(QStringLiteral("connectionRow"));
    // The object-name selector keeps the background on the frame itself; a bare rule would also
    // reach the labels and buttons inside it.
    frame->setStyleSheet(QStringLiteral("#connectionRow { background: %1; border-radius: %2px; }")
                             .arg(Q(background), background == HeaderRow ? QStringLiteral("6") : QStringLiteral("0")));
    auto* layout = new QGridLayout(frame);
    layout->setContentsMargins(10, vertical, 10, vertical);
    layout->setHorizontalSpacing(0);
    for (int c = 0; c < 8; ++c) {
        // Every row is a separate frame, so equal widths are what makes the cells line up as
        // columns. The fixed ones add up to 768, the side margins take 20, and the name column,
        // the only one that stretches, gets the remainder.
        layout->setColumnMinimumWidth(c, ColumnWidths[c]);
        layout->setColumnStretch(c, ColumnWidths[c] == 0 ? 1 : 0);
    }
    *grid = layout;
    return frame;
}

void Place(QGridLayout* grid, int column, QWidget* widget, Qt::Alignment alignment) {
    // Width 0 marks the stretching name column and means no limit here; taken as a real maximum it
    // would leave the widget no room at all.
    if (ColumnWidths[column] > 0) widget->setMaximumWidth(ColumnWidths[column]);
    grid->addWidget(widget, 0, column, alignment | Qt::AlignVCenter);
}

QLabel* Coloured(const QString& text, std::string_view colour) {
    auto* label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(Q(colour)));
    return label;
}

QPushButton* IconButton(std::string_view path, const QString& tooltip) {
    auto* button = new QPushButton();
    button->setFixedSize(32, 28);
    button->setToolTip(tooltip);
    button->setStyleSheet(QStringLiteral("QPushButton { padding: 0px; }"));
    QIcon icon;
    // Each state is drawn at normal and double pixel density, so the icon stays sharp on scaled
    // screens. The disabled state has its own grey pixmaps instead of the ones Qt would derive.
    for (double ratio : {1.0, 2.0}) {
        icon.addPixmap(OutlineIcon::Pixmap(Q(path), DialogKit::ColorOf(IconEnabled), 20, 1.5, ratio), QIcon::Normal);
        icon.addPixmap(OutlineIcon::Pixmap(Q(path), DialogKit::ColorOf(IconDisabled), 20, 1.5, ratio), QIcon::Disabled);
    }
    button->setIcon(icon);
    button->setIconSize(QSize(20, 20));
    return button;
}

QWidget* EditorRow(const QString& label, QWidget* control) {
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* text = Coloured(label, StatusColours::Muted);
    // One label width for all rows makes the controls below each other start at the same place.
    text->setFixedWidth(90);
    layout->addWidget(text, 0, Qt::AlignVCenter);
    layout->addWidget(control, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return row;
}

QLineEdit* TextBox() {
    auto* box = new QLineEdit();
    box->setMinimumWidth(260);
    return box;
}

}  // namespace

// Builds the widgets once, then subscribes to the services, then fills everything through
// ReloadList. That call has to stay last, because Refresh reaches into nearly all the widgets made
// above it. Later changes only show, hide, enable or refill them; the table rows alone are made
// anew.
ConnectionsDialog::ConnectionsDialog(core::connections::ConnectionStore& store, IbkrConnection& ibkr,
                                     RithmicConnection& rithmic, QWidget* parent)
    : QDialog(parent), store_(store), ibkr_(ibkr), rithmic_(rithmic) {
    const QString title = QStringLiteral("Conexiones");
    setWindowTitle(title);
    setFixedWidth(Width);

    // Table, status line and message log.
    auto* table = new QWidget();
    tableLayout_ = new QVBoxLayout(table);
    tableLayout_->setContentsMargins(0, 0, 0, 0);
    tableLayout_->setSpacing(0);
    QGridLayout* header = nullptr;
    QFrame* headerBox = RowBox(HeaderRow, 7, &header);
    const char* headers[] = {"Tipo", "Nombre", "Estado", "Auto conectar", "Datos de mercado", "", "", ""};
    for (int c = 0; c < 8; ++c) {
        auto* label = new QLabel(QString::fromUtf8(headers[c]));
        label->setStyleSheet(QStringLiteral("color: white; font-weight: 700;"));
        Place(header, c, label, c < 2 ? Qt::AlignLeft : Qt::AlignHCenter);
    }
    tableLayout_->addWidget(headerBox);
    tableLayout_->addSpacing(4);

    clashLine_ = new QLabel();
    clashLine_->setObjectName(QStringLiteral("clientIdClashes"));
    clashLine_->setWordWrap(true);
    clashLine_->setStyleSheet(QStringLiteral("color: %1;").arg(Q(StatusColours::Bad)));
    clashLine_->hide();
    statusLine_ = new QLabel();
    statusLine_->setObjectName(QStringLiteral("connectionsStatus"));
    statusLine_->setWordWrap(true);
    messageLog_ = new QLabel();
    messageLog_->setObjectName(QStringLiteral("connectionsLog"));
    messageLog_->setWordWrap(true);
    messageLog_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    messageLog_->setStyleSheet(QStringLiteral("color: %1; font-family: Consolas, monospace; font-size: 11px;")
                                   .arg(Q(StatusColours::Muted)));
    auto* logBox = new QScrollArea();
    logBox->setWidget(messageLog_);
    logBox->setWidgetResizable(true);
    logBox->setFrameShape(QFrame::NoFrame);
    logBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The log box takes the height of its text up to 100 pixels and scrolls beyond that.
    logBox->setMaximumHeight(100);
    logBox->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);

    // Editor.
    editor_ = new QFrame();
    editor_->setObjectName(QStringLiteral("connectionEditor"));
    editor_->setStyleSheet(QStringLiteral("#connectionEditor { background: %1; border-radius: 6px; }").arg(Q(EditorBackground)));
    auto* editorLayout = new QVBoxLayout(editor_);
    editorLayout->setContentsMargins(14, 14, 14, 14);
    editorLayout->setSpacing(12);
    nameBox_ = TextBox();
    editorLayout->addWidget(EditorRow(QStringLiteral("Nombre"), nameBox_));

    ibBlock_ = new QWidget();
    auto* ibLayout = new QVBoxLayout(ibBlock_);
    ibLayout->setContentsMargins(0, 0, 0, 0);
    ibLayout->setSpacing(12);
    hostBox_ = TextBox();
    portBox_ = new QSpinBox();
    // The box cannot hold 0 and would turn it into 1; ConnectionEditorValues::Of replaces a stored
    // 0 by 4002 before it gets here.
    portBox_->setRange(1, 65535);
    portBox_->setMinimumWidth(140);
    portBox_->setMinimumHeight(34);
    clientIdBox_ = new QLineEdit();
    // The validator limits typing but does not stop the box from being left empty. Empty means no
    // id of its own when saving, and EmptyClientId when connecting from the open editor.
    clientIdBox_->setValidator(new QIntValidator(0, 999999, clientIdBox_));
    clientIdBox_->setMinimumWidth(140);
    accountBox_ = TextBox();
    accountBox_->setPlaceholderText(QStringLiteral("automática (la del Gateway)"));
    livePortLine_ = new QLabel();
    livePortLine_->setObjectName(QStringLiteral("livePortLine"));
    livePortLine_->setWordWrap(true);
    ibLayout->addWidget(EditorRow(QStringLiteral("Equipo"), hostBox_));
    ibLayout->addWidget(EditorRow(QStringLiteral("Puerto"), portBox_));
    ibLayout->addWidget(EditorRow(QStringLiteral("Client ID"), clientIdBox_));
    ibLayout->addWidget(EditorRow(QStringLiteral("Cuenta"), accountBox_));
    ibLayout->addWidget(livePortLine_);
    editorLayout->addWidget(ibBlock_);

    rithmicBlock_ = new QWidget();
    auto* rithmicLayout = new QVBoxLayout(rithmicBlock_);
    rithmicLayout->setContentsMargins(0, 0, 0, 0);
    rithmicLayout->setSpacing(12);
    serverBox_ = new QComboBox();
    serverBox_->setMinimumWidth(260);
    // The entries are the table's names plus OtherServer, the same set ServerChoiceOf picks from,
    // so FillEditor can select by text.
    for (const auto& [name, url] : RithmicGateways::Known) serverBox_->addItem(Q(name));
    serverBox_->addItem(Q(ConnectionEditorValues::OtherServer));
    addressBox_ = TextBox();
    systemBox_ = TextBox();
    userBox_ = TextBox();
    passwordBox_ = TextBox();
    passwordBox_->setEchoMode(QLineEdit::Password);
    passwordBox_->setMinimumWidth(320);  // the saved-password hint fits
    rithmicLayout->addWidget(EditorRow(QStringLiteral("Servidor"), serverBox_));
    rithmicLayout->addWidget(EditorRow(QStringLiteral("Dirección"), addressBox_));
    rithmicLayout->addWidget(EditorRow(QStringLiteral("System"), systemBox_));
    rithmicLayout->addWidget(EditorRow(QStringLiteral("Usuario"), userBox_));
    rithmicLayout->addWidget(EditorRow(QStringLiteral("Contraseña"), passwordBox_));
    passwordLine_ = new QLabel();
    passwordLine_->setObjectName(QStringLiteral("passwordLine"));
    passwordLine_->setWordWrap(true);
    passwordLine_->setStyleSheet(QStringLiteral("color: %1;").arg(Q(StatusColours::Warning)));
    passwordLine_->hide();
    rithmicLayout->addWidget(passwordLine_);
    editorLayout->addWidget(rithmicBlock_);

    autoBox_ = new QCheckBox(QStringLiteral("Conectar al arrancar la aplicación"));
    providerBox_ = new QCheckBox(QStringLiteral("Es mi proveedor de datos de mercado"));
    editorLayout->addWidget(autoBox_);
    editorLayout->addWidget(providerBox_);
    save_ = DialogKit::Action(QStringLiteral("Guardar"), Q(ConnectionIcons::Save), true, 112);
    cancel_ = DialogKit::Action(QStringLiteral("Cancelar"), Q(DialogKit::CloseIcon), false, 112);
    auto* editorButtons = new QHBoxLayout();
    editorButtons->setSpacing(12);
    editorButtons->addStretch(1);
    editorButtons->addWidget(save_);
    editorButtons->addWidget(cancel_);
    editorLayout->addLayout(editorButtons);
    editor_->hide();

    connect(portBox_, qOverload<int>(&QSpinBox::valueChanged), this, [this](int) { UpdateLivePortLine(); });
    // Connected after the entries are in: the first one added becomes current and would otherwise
    // already run OnServerChosen.
    connect(serverBox_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int) { OnServerChosen(); });
    connect(save_, &QPushButton::clicked, this, [this] { SaveEditor(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { CancelEditor(); });

    // Footer and buttons.
    auto* footer = new QWidget();
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    footerLayout->setSpacing(10);
    addIbkr_ = DialogKit::Action(QStringLiteral("Añadir IBKR"), Q(ConnectionIcons::Plus), false, 150);
    addRithmic_ = DialogKit::Action(QStringLiteral("Añadir Rithmic"), Q(ConnectionIcons::Plus), false, 160);
    addRithmic_->setEnabled(false);
    addRithmic_->setToolTip(QStringLiteral("Disponible cuando Rithmic complete el conformance"));
    footerLayout->addWidget(addIbkr_);
    footerLayout->addWidget(addRithmic_);
    close_ = DialogKit::Action(QStringLiteral("Cerrar"), Q(DialogKit::CloseIcon), true, 112);
    connect(addIbkr_, &QPushButton::clicked, this, [this] { NewProfile(ConnectionKind::Ibkr); });
    connect(addRithmic_, &QPushButton::clicked, this, [this] { NewProfile(ConnectionKind::Rithmic); });
    connect(close_, &QPushButton::clicked, this, [this] { close(); });

    page_ = DialogKit::Page(
        {DialogKit::Section(Q(ConnectionIcons::Plug), QStringLiteral("Conexiones guardadas"), DialogKit::Blue,
                            {table, clashLine_, statusLine_, logBox}),
         editor_});
    DialogKit::Frame(this, Q(ConnectionIcons::Plug), title,
                     QStringLiteral("IBKR y Rithmic: conexiones guardadas, edición y conexión manual"), DialogKit::Blue,
                     page_, footer, {close_});

    // The services raise Changed on any thread; the refresh runs on the UI thread while the
    // dialog lives, one waiting at most however many changes come.
    const CoalescedRefresh refresh(this, [this] { Refresh(); });
    ibkrChanged_ = ibkr_.Changed.connect(refresh.Requester());
    rithmicChanged_ = rithmic_.Changed.connect(refresh.Requester());
    // A finished dialog may only be hidden and live on, so the subscriptions end here and not just
    // in the destructor.
    connect(this, &QDialog::finished, this, [this](int) { Unsubscribe(); });

    // Only a first wish: ReloadList checks the name against the store and falls back to the first
    // profile when it is not there.
    if (const auto initial = store_.InitialConnection()) selected_ = initial->Name;
    else if (!store_.LastUsed().empty()) selected_ = store_.LastUsed();
    ReloadList(std::nullopt);
}

ConnectionsDialog::~ConnectionsDialog() { Unsubscribe(); }

// Runs when the dialog finishes and again when it is destroyed, so it has to stay harmless the
// second time.
void ConnectionsDialog::Unsubscribe() {
    ibkrChanged_.disconnect();
    rithmicChanged_.disconnect();
}

// The one place that brings the widgets in line with the store and the services. It does not
// refill the editor's boxes, so what the user is typing survives a service change; it only locks
// or unlocks them.
void ConnectionsDialog::Refresh() {
    names_ = store_.Names();
    // One snapshot serves the whole pass, so the table, the status line and the locks cannot
    // disagree when a service changes halfway.
    const ConnectionsSnapshot snapshot = ConnectionsSnapshot::Take(ibkr_, &rithmic_);
    const bool busy = ConnectionStatusTexts::IsBusy(busy_, snapshot);
    // Looked up by name each time: a profile removed meanwhile gives nothing, and the status line
    // and the log are then left empty.
    const std::optional<Connection> selected = selected_ ? store_.Find(*selected_) : std::nullopt;
    const std::optional<Connection> editing = editing_ ? store_.Find(*editing_) : std::nullopt;

    // The editor is locked while its profile is connected or an attempt runs. A new profile has no
    // stored one behind it, so only an attempt locks it. Cancel stays usable throughout.
    const bool editable = !(editing && ConnectionStatusTexts::IsConnected(*editing, snapshot)) && !busy;
    for (QWidget* control : std::initializer_list<QWidget*>{nameBox_, hostBox_, portBox_, clientIdBox_, accountBox_,
                                                            serverBox_, addressBox_, systemBox_, userBox_, passwordBox_,
                                                            autoBox_, providerBox_, save_})
        control->setEnabled(editable);
    addIbkr_->setEnabled(!busy);

    // Two profiles whose client ids meet refuse each other at one gateway: said until one changes.
    const std::vector<std::string> clashes =
        ConnectionRules::ClientIdClashes(store_.Connections(), snapshot.Ibkr.Settings.ClientId);
    std::string clashText;
    for (const std::string& clash : clashes) clashText += (clashText.empty() ? "" : "\n") + clash;
    if (!clashes.empty())
        clashText += "\nDos conexiones con el mismo Client ID al mismo Gateway se rechazan: cambia el Client ID de una "
                     "de ellas (Editar).";
    clashLine_->setText(QString::fromStdString(clashText));
    clashLine_->setVisible(!clashes.empty());

    // Restores the normal style, since ShowError leaves its own behind. An error text therefore
    // lasts only until the next Refresh, and the handlers return without refreshing after they
    // show one.
    statusLine_->setStyleSheet(QStringLiteral("color: white; font-weight: 600;"));
    statusLine_->setText(selected ? Q(ConnectionStatusTexts::StatusText(*selected, snapshot, busy)) : QString());
    messageLog_->setText(selected ? Q(ConnectionStatusTexts::MessageLog(*selected, snapshot)) : QString());
    BuildTable(snapshot, busy);
    DialogKit::FitHeight(this);
}

// Replaces all the rows instead of updating them, so a row's button texts, locks and captured
// profile belong to the same snapshot. rowFrames_ holds the frames to take down next time, rows_
// the controls inside them.
void ConnectionsDialog::BuildTable(const ConnectionsSnapshot& snapshot, bool busy) {
    // The old rows go later: one of their buttons may be the one being handled.
    for (QWidget* frame : rowFrames_) {
        // Hidden and taken out of the layout at once, so old and new rows do not show together
        // while the deletion waits for the event loop.
        frame->hide();
        tableLayout_->removeWidget(frame);
        frame->deleteLater();
    }
    rowFrames_.clear();
    rows_.clear();

    const auto addRow = [&](QFrame* frame) {
        tableLayout_->addWidget(frame);
        rowFrames_.push_back(frame);
    };
    const auto background = [](std::size_t index) { return index % 2 == 0 ? EvenRow : OddRow; };

    QGridLayout* grid = nullptr;
    // The simulated row does not come from the store. It is first, reads "Conectado" whatever the
    // services do, and has no controls, so its entry in rows_ leaves them unset.
    QFrame* simulated = RowBox(background(0), 3, &grid);
    simulated->setMinimumHeight(34);
    Place(grid, 0, new QLabel(QStringLiteral("Simulado")), Qt::AlignLeft);
    Place(grid, 1, new QLabel(QStringLiteral("Simulado")), Qt::AlignLeft);
    auto* simulatedState = Coloured(QStringLiteral("Conectado"), StatusColours::Good);
    Place(grid, 2, simulatedState, Qt::AlignHCenter);
    rows_.push_back({QStringLiteral("Simulado"), QStringLiteral("Simulado"), simulatedState});
    addRow(simulated);

    for (const Connection& profile : store_.Connections()) {
        // The simulated row is already in rows_, so the first stored profile has index 1 and the
        // odd colour. The count must be read before this row is pushed.
        const std::size_t index = rows_.size();
        QFrame* frame = RowBox(background(index), 3, &grid);
        frame->setMinimumHeight(34);
        Row row;
        row.Kind = Q(ConnectionKinds::Label(profile.Kind));
        row.Name = QString::fromStdString(profile.Name);
        const bool connected = ConnectionStatusTexts::IsConnected(profile, snapshot);
        const ColouredText state = ConnectionStatusTexts::RowState(profile, snapshot);
        auto* kind = new QLabel(row.Kind);
        auto* name = new QLabel(row.Name);
        // Lets a long name be cut off at the column's edge instead of widening a dialog whose
        // width is fixed.
        name->setMinimumWidth(1);
        row.State = Coloured(Q(state.Text), state.Colour);
        row.AutoConnect = new QCheckBox();
        // Both boxes are set before their toggled signals are connected further down; the other
        // way round, drawing a ticked row would write to the store and start another Refresh.
        row.AutoConnect->setChecked(profile.AutoConnect);
        row.MarketData = new QCheckBox();
        row.MarketData->setChecked(profile.MarketDataProvider);
        row.Edit = IconButton(ConnectionIcons::Gear, QStringLiteral("Editar la conexión"));
        row.Remove = IconButton(ConnectionIcons::Trash, QStringLiteral("Eliminar la conexión"));
        row.Action = DialogKit::Action(connected ? QStringLiteral("Desconectar") : QStringLiteral("Conectar"),
                                       Q(connected ? ConnectionIcons::Unplug : ConnectionIcons::Plug), false, 110);
        row.Action->setStyleSheet(QStringLiteral("QPushButton { padding: 4px 10px; }"));
        // A connected profile has to be disconnected before it can be edited or removed. During an
        // attempt all three buttons are locked, whichever profile is connecting.
        row.Edit->setEnabled(!connected && !busy);
        row.Remove->setEnabled(!connected && !busy);
        row.Action->setEnabled(!busy);

        Place(grid, 0, kind, Qt::AlignLeft);
        Place(grid, 1, name, Qt::AlignLeft);
        Place(grid, 2, row.State, Qt::AlignHCenter);
        Place(grid, 3, row.AutoConnect, Qt::AlignHCenter);
        Place(grid, 4, row.MarketData, Qt::AlignHCenter);
        Place(grid, 5, row.Edit, Qt::AlignHCenter);
        Place(grid, 6, row.Remove, Qt::AlignHCenter);
        Place(grid, 7, row.Action, Qt::AlignHCenter);

        // The handlers outlive this loop, so they capture the name or the profile by value and not
        // the loop's reference.
        const std::string key = profile.Name;
        connect(row.AutoConnect, &QCheckBox::toggled, this, [this, key](bool on) { SetAutoConnect(key, on); });
        connect(row.MarketData, &QCheckBox::toggled, this, [this, key](bool on) { SetMarketData(key, on); });
        connect(row.Edit, &QPushButton::clicked, this, [this, profile] { EditProfile(profile); });
        QPushButton* removeButton = row.Remove;
        connect(row.Remove, &QPushButton::clicked, this, [this, profile, removeButton] { AskRemove(profile, removeButton); });
        // The state is captured together with the button's text, so a click does what the button
        // said when it was drawn, even if the service has changed since.
        connect(row.Action, &QPushButton::clicked, this, [this, profile, connected] {
            if (connected) DisconnectProfile(profile);
            else ConnectProfile(profile);
        });
        rows_.push_back(row);
        addRow(frame);
    }
}

// Settles which profile is selected and redraws. The wanted name comes first, else the present
// selection; if the store does not have it, the first stored name is taken, and none when the
// store is empty. After the selected profile is removed, for example, the first remaining one
// becomes selected.
void ConnectionsDialog::ReloadList(std::optional<std::string> select) {
    names_ = store_.Names();
    std::optional<std::string> next = select ? select : selected_;
    if (!next || !store_.Find(*next)) next = names_.empty() ? std::nullopt : std::optional<std::string>(names_.front());
    selected_ = next;
    Refresh();
}

// Opens the editor on a proposed profile with a free name. The store is not touched until
// SaveEditor, so cancelling leaves nothing behind, and the table's selection stays where it was.
void ConnectionsDialog::NewProfile(ConnectionKind kind) {
    Connection profile = ConnectionEditorValues::Template(kind, ConnectionStatusTexts::NewName(kind, store_.Names()));
    // A client id of its own, clear of every other profile's ids.
    if (kind == ConnectionKind::Ibkr)
        profile.ClientId = ConnectionRules::FreeClientId(store_.Connections(), ibkr_.Settings().ClientId,
                                                         &IbkrConnection::NewClientId);
    // With no name being edited, SaveEditor adds a profile instead of updating one. The kind has
    // to be kept apart, because none of the boxes tells it.
    editing_.reset();
    editingKind_ = kind;
    FillEditor(profile);
    editor_->show();
    Refresh();
}

void ConnectionsDialog::EditProfile(const Connection& profile) {
    // The stored name, not the box's text, identifies the profile until it is saved, which is what
    // makes renaming possible.
    editing_ = profile.Name;
    selected_ = profile.Name;
    editingKind_ = profile.Kind;
    FillEditor(profile);
    editor_->show();
    Refresh();
}

// The hint appears only while the password box is empty. It tells three cases apart: no password,
// one that is stored, and one that is held for this session only. The last also shows the warning
// line with the store's reason.
void ConnectionsDialog::ShowPasswordState(const std::string& name, bool hasPassword) {
    // A password the store could not seal lives for this run only: the editor says so and why.
    const std::optional<std::string> notStored = hasPassword ? store_.PasswordNotStored(name) : std::nullopt;
    if (notStored)
        passwordBox_->setPlaceholderText(QStringLiteral("(sin guardar: solo para esta sesión)"));
    else
        passwordBox_->setPlaceholderText(hasPassword ? QStringLiteral("(guardada; escribe otra para cambiarla)")
                                                     : QString());
    passwordLine_->setVisible(notStored.has_value());
    passwordLine_->setText(notStored ? QStringLiteral("La contraseña no se ha guardado: %1. Sirve hasta cerrar el "
                                                      "programa; al volver a abrirlo habrá que escribirla otra vez.")
                                           .arg(LowerFirst(QString::fromStdString(*notStored)))
                                     : QString());
}

// Puts a profile into the boxes and shows the block of its kind. loading_ is set meanwhile, so
// that selecting the server does not count as the user's choice and the address stays the
// profile's own.
void ConnectionsDialog::FillEditor(const Connection& profile) {
    loading_ = true;
    // The account comes from the service's present settings, not from the profile, so it is the
    // same whichever profile is opened.
    const ConnectionEditorValues v = ConnectionEditorValues::Of(profile, ibkr_.Settings());
    nameBox_->setText(QString::fromStdString(v.Name));
    hostBox_->setText(QString::fromStdString(v.Host));
    portBox_->setValue(v.Port);
    clientIdBox_->setText(QString::fromStdString(v.ClientId));
    accountBox_->setText(QString::fromStdString(v.Account));
    serverBox_->setCurrentText(QString::fromStdString(v.Server));
    addressBox_->setText(QString::fromStdString(v.Address));
    systemBox_->setText(QString::fromStdString(v.System));
    userBox_->setText(QString::fromStdString(v.User));
    // A password typed for the profile shown before must not be saved into this one. The box stays
    // empty even when one is stored; only the hint tells of it.
    passwordBox_->clear();
    ShowPasswordState(profile.Name, v.HasSavedPassword);
    autoBox_->setChecked(v.AutoConnect);
    providerBox_->setChecked(v.MarketDataProvider);
    ibBlock_->setVisible(profile.Kind == ConnectionKind::Ibkr);
    rithmicBlock_->setVisible(profile.Kind == ConnectionKind::Rithmic);
    // Called directly because the port box signals only real changes: going from one profile on
    // 4002 to another on 4002 raises nothing.
    UpdateLivePortLine();
    loading_ = false;
}

// Copies the boxes as they stand; trimming and choosing by kind are left to Read. HasSavedPassword
// keeps its default, since Read takes the saved password from the stored profile.
ConnectionEditorValues ConnectionsDialog::EditorValues() const {
    ConnectionEditorValues v;
    v.Name = nameBox_->text().toStdString();
    v.Host = hostBox_->text().toStdString();
    v.Port = portBox_->value();
    v.ClientId = clientIdBox_->text().toStdString();
    v.Account = accountBox_->text().toStdString();
    v.Server = serverBox_->currentText().toStdString();
    v.Address = addressBox_->text().toStdString();
    v.System = systemBox_->text().toStdString();
    v.User = userBox_->text().toStdString();
    v.Password = passwordBox_->text().toStdString();
    v.AutoConnect = autoBox_->isChecked();
    v.MarketDataProvider = providerBox_->isChecked();
    return v;
}

void ConnectionsDialog::UpdateLivePortLine() {
    const ColouredText line = ConnectionStatusTexts::LivePortLine(portBox_->value());
    livePortLine_->setText(Q(line.Text));
    livePortLine_->setStyleSheet(QStringLiteral("color: %1;").arg(Q(line.Colour)));
}

void ConnectionsDialog::OnServerChosen() {
    if (loading_) return;
    // A known gateway fills in its address, replacing what was typed. A choice without one leaves
    // the box alone, to be completed by hand.
    if (const auto url = RithmicGateways::UrlOf(serverBox_->currentText().toStdString())) addressBox_->setText(Q(*url));
}

// Stores the edited profile as an update or as a new one, and leaves the editor open on it. A
// failed check or a store error shows its text and returns with the boxes and the edited name
// unchanged, so the user can correct and try again.
void ConnectionsDialog::SaveEditor() {
    const std::optional<Connection> editing = editing_ ? store_.Find(*editing_) : std::nullopt;
    const Connection profile = EditorValues().Read(editingKind_, editing);
    // The profile's own stored name is left out, in any letter case; otherwise saving it without
    // renaming would be refused as a duplicate. With "IBKR" and "Rithmic" stored and "IBKR" being
    // edited, only "Rithmic" is compared.
    std::vector<std::string> others;
    for (const std::string& name : store_.Names())
        if (!editing_ || !Text::EqualsIgnoreCase(name, *editing_)) others.push_back(name);
    const std::vector<std::string> messages = ConnectionRules::Validate(profile, others);
    if (!messages.empty()) {
        std::string joined;
        for (const std::string& m : messages) joined += (joined.empty() ? "" : " ") + m;
        ShowError(QString::fromStdString(joined));
        return;
    }
    try {
        // The update is addressed by the old name, since the profile may carry a new one. If the
        // edited profile is no longer in the store, it is added again.
        if (editing) store_.Update(*editing_, profile);
        else store_.Add(profile);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    // From here on the editor edits the stored profile under its new name, so a second press of
    // save updates it instead of adding another.
    editing_ = profile.Name;
    // Read back from the store, because whether the password could be stored is known only after
    // the save.
    if (const std::optional<Connection> saved = store_.Find(profile.Name))
        ShowPasswordState(saved->Name, !saved->Password.empty());
    ReloadList(profile.Name);
}

// Forgets the edited name as well as hiding the editor, so Refresh no longer looks that profile up
// to decide on the locks.
void ConnectionsDialog::CancelEditor() {
    editor_->hide();
    editing_.reset();
    Refresh();
}

// Callers must not refresh afterwards, as Refresh writes the status line anew.
void ConnectionsDialog::ShowError(const QString& text) {
    statusLine_->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(Q(StatusColours::Bad)));
    statusLine_->setText(text);
}

// Asks for confirmation with a one-button flyout just below the row's button. popup returns at
// once, so the removal happens later, in the handler, or not at all if the user clicks elsewhere.
void ConnectionsDialog::AskRemove(const Connection& profile, QPushButton* anchor) {
    auto* flyout = new QMenu(this);
    flyout->setAttribute(Qt::WA_DeleteOnClose);
    auto* button = new QPushButton();
    ButtonIcons::SetText(button, QStringLiteral("Eliminar «%1»").arg(QString::fromStdString(profile.Name)),
                         Q(ConnectionIcons::Trash));
    button->setStyleSheet(QStringLiteral("QPushButton { padding: 6px 12px; }"));
    auto* action = new QWidgetAction(flyout);
    action->setDefaultWidget(button);
    flyout->addAction(action);
    // A copy, because the rows can be rebuilt while the flyout is open, and the lambda that holds
    // the profile then goes with its button.
    const std::string name = profile.Name;
    connect(button, &QPushButton::clicked, this, [this, flyout, name] {
        // A click on a widget inside a menu does not close the menu, so the handler does it. Its
        // deletion on closing is deferred, which keeps this lambda and its name alive for the next
        // call.
        flyout->close();
        RemoveProfile(name);
    });
    removeFlyout_ = flyout;
    flyout->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

// Works from the name and the present state, because both the store and the services may have
// changed while the flyout was open. A name that is gone is ignored.
void ConnectionsDialog::RemoveProfile(const std::string& name) {
    const std::optional<Connection> profile = store_.Find(name);
    if (!profile) return;
    // The row's button was enabled for an unconnected profile, but a connection may have come up
    // since, so it is tested again here.
    if (ConnectionStatusTexts::IsConnected(*profile, ConnectionsSnapshot::Take(ibkr_, &rithmic_))) {
        ShowError(Q(RemoveRefused));
        return;
    }
    try {
        store_.Remove(name);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    // An editor left open on the removed profile would add it again on the next save.
    if (editing_ && Text::EqualsIgnoreCase(*editing_, name)) {
        editor_->hide();
        editing_.reset();
        Refresh();
    }
    ReloadList(std::nullopt);
}

void ConnectionsDialog::SetAutoConnect(const std::string& name, bool on) {
    try {
        if (std::optional<Connection> profile = store_.Find(name)) {
            // Find gives a copy, so the change counts only once Update has written it back, under
            // the name as the store spells it.
            const std::string stored = profile->Name;
            profile->AutoConnect = on;
            store_.Update(stored, *profile);
        }
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    Refresh();
}

void ConnectionsDialog::SetMarketData(const std::string& name, bool on) {
    try {
        // The store makes this change itself, by name, instead of the find, change and update of
        // SetAutoConnect. The Refresh after it reads the boxes of all rows again, so whatever else
        // the store changed shows too.
        store_.SetMarketDataProvider(name, on);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    Refresh();
}

// Selects the profile, locks the dialog and starts the attempt on the worker pool, then returns
// without waiting. The lock is released by the handler below, which runs for a success, an error
// text and an exception alike.
void ConnectionsDialog::ConnectProfile(const Connection& profile) {
    selected_ = profile.Name;
    // Set before the Refresh, which then disables the connect buttons: the service may not report
    // Connecting until later, and a second attempt must not start in between.
    busy_ = true;
    Refresh();

    const QPointer<ConnectionsDialog> self(this);
    // The reference still holds after the Refresh, although the clicked row was replaced: its
    // button, with the lambda that owns the profile, is deleted only when control is back in the
    // event loop. The handler runs much later and needs its own copy.
    const std::string name = profile.Name;
    // Runs on the UI thread when the attempt has ended; the dialog may be gone by then, the
    // service keeps its own result.
    auto finish = [self, name](std::exception_ptr failure, std::optional<std::string> error) {
        // An attempt fails either by raising or by ending with an error text. Only a raised
        // failure is logged here, but both leave error set, so ok is false for both.
        if (failure) {
            error = core::common::ExceptionMessage(failure);
            core::common::AppLog::Warning("La conexión con " + name + " falló: " + *error);
        }
        // The handler runs on a worker thread and must not touch widgets. The call is queued on
        // the application object, which does not depend on the dialog, and self is tested on the
        // UI thread, where the dialog is also destroyed, so it cannot vanish between test and use.
        QMetaObject::invokeMethod(
            qApp, [self, name, ok = !error] {
                if (!self) return;
                self->busy_ = false;
                self->Refresh();
                // Only a successful attempt becomes the last one used; a failed one leaves the
                // store as it was. Either way the tried profile ends up selected, so the status
                // line shows its outcome.
                if (ok) self->store_.MarkUsed(name);
                self->ReloadList(name);
            },
            Qt::QueuedConnection);
    };

    if (profile.Kind == ConnectionKind::Rithmic) {
        boost::asio::co_spawn(core::common::WorkerPool::Shared(), rithmic_.ConnectAsync(profile), std::move(finish));
        return;
    }
    // The profile gives host and port; the account, and the client id when the profile has none,
    // come from the service's present settings.
    ibkr::TwsConnectionSettings current = ibkr_.Settings();
    std::int32_t clientId = ConnectionRules::ClientIdOf(profile, current.ClientId);
    std::string account = current.Account;
    // With the editor open on this profile, its client id and account boxes win, even unsaved, and
    // an empty id box means 17. Host and port still come from the stored profile, so changes to
    // those need saving first. This is also the only way an account typed in the dialog reaches
    // the service.
    if (!editor_->isHidden() && editing_ && Text::EqualsIgnoreCase(*editing_, profile.Name)) {
        clientId = ConnectionEditorValues::ClientIdOf(clientIdBox_->text().toStdString());
        account = std::string(Text::Trim(accountBox_->text().toStdString()));
    }
    ibkr::TwsConnectionSettings settings{profile.Host, profile.Port, clientId, std::move(account), "CME"};
    boost::asio::co_spawn(core::common::WorkerPool::Shared(), ibkr_.ConnectAsync(std::move(settings)), std::move(finish));
}

// Interactive Brokers is disconnected in a direct call, so the redraw can follow at once. Rithmic
// takes a coroutine on the worker pool, and the redraw waits for its end.
void ConnectionsDialog::DisconnectProfile(const Connection& profile) {
    selected_ = profile.Name;
    if (profile.Kind != ConnectionKind::Rithmic) {
        ibkr_.Disconnect();
        Refresh();
        return;
    }
    const QPointer<ConnectionsDialog> self(this);
    // The outcome is not looked at: Refresh shows the state the service itself reports, whether
    // the coroutine ended normally or raised. As in ConnectProfile, the dialog may be gone by
    // then, so it is tested on the UI thread.
    boost::asio::co_spawn(core::common::WorkerPool::Shared(), rithmic_.DisconnectAsync(), [self](std::exception_ptr) {
        QMetaObject::invokeMethod(
            qApp, [self] {
                if (self) self->Refresh();
            },
            Qt::QueuedConnection);
    });
}

}  // namespace vc::app::connections
