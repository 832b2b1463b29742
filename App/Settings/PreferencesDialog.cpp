/*
 * Builds the preferences form from a record and reads it back into a new one when the user
 * accepts. Three tables pair member names with pointers to record members; the constructor creates
 * and fills the controls by them, and Accept walks the same tables in the other direction. The
 * sounds work alike: SoundRows stores each event's combo box and choice list, and SelectedSounds
 * maps the chosen index back to a value. Edits stay in the controls until Accept, but clearing the
 * history cache acts at once through its callback.
 */
#include "App/Settings/PreferencesDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "App/Alerts/SoundPlayer.h"
#include "App/Widgets/ButtonIcons.h"
#include "App/Widgets/OnScreen.h"
#include "App/Dialogs/DialogKit.h"
#include "App/Utf8.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Sounds/SoundEvents.h"

namespace vc::app::settings {

namespace {

using core::settings::Preferences;
using core::sounds::SoundEvents;
using core::sounds::SoundSettings;

constexpr std::string_view SlidersIcon = "M2.5,5 H13.5 M2.5,11 H13.5 M10,3 V7 M6,9 V13";
constexpr std::string_view ChartLineIcon = "M2,12 L5.5,7.5 L8.5,10 L14,3.5";
constexpr std::string_view BellIcon = "M4,11 V7.5 A4,4 0 0 1 12,7.5 V11 L13.5,12.5 H2.5 Z M6.5,14 H9.5";
constexpr std::string_view FolderIcon = "M2,4 H6.5 L8,5.5 H14 V13 H2 Z";
constexpr std::string_view BinIcon = "M3,4.5 H13 M6.5,4.5 V2.5 H9.5 V4.5 M4.5,4.5 L5.2,13.5 H10.8 L11.5,4.5 M7,7 V11 M9,7 V11";
constexpr std::string_view PlayIcon = "M5,3 L12.5,8 L5,13 Z";

constexpr auto StableText = "Estable";
constexpr auto BetaText = "Beta - experimental";

// The member's number box and the value an empty box stores.
struct NumberField {
    // Doubles as the key in the control map and as the widget's object name, so the same spelling
    // must be used wherever the control is looked up.
    const char* Member;
    int Preferences::*Value;
    int EmptyValue;
};

// Each row needs a matching number() call in the constructor, made before the table is used to set
// the values. The ranges live in those calls, and the fallbacks here lie inside them: 33 ms, for
// example, is within 16 to 2000.
constexpr NumberField NumberFields[] = {
    {"DefaultStopTicks", &Preferences::DefaultStopTicks, 0},
    {"DefaultTargetTicks", &Preferences::DefaultTargetTicks, 0},
    {"BreakEvenOffsetTicks", &Preferences::BreakEvenOffsetTicks, 0},
    {"AlarmDistanceTicks", &Preferences::AlarmDistanceTicks, 1},
    {"LatencyWarningMs", &Preferences::LatencyWarningMs, 1000},
    {"AutoZoomCandles", &Preferences::AutoZoomCandles, 300},
    {"RepaintIntervalMs", &Preferences::RepaintIntervalMs, 33},
};

struct CheckField {
    const char* Member;
    bool Preferences::*Value;
    const char* Text;
};

// A row here is enough to have its box created, filled and stored, but not to have it shown: the
// page in the constructor places the boxes by name.
constexpr CheckField CheckFields[] = {
    {"ArmOrdersByDefault", &Preferences::ArmOrdersByDefault, "Envío de órdenes activado al abrir una sesión de operativa"},
    {"ShowContractNumbers", &Preferences::ShowContractNumbers, "Mostrar los contratos (bid x ask) al acercar el zoom"},
    {"ShowCandlePointOfControl", &Preferences::ShowCandlePointOfControl,
     "Marcar el POC de cada vela en la vista de solo velas"},
    {"MacroCalendarHighImpactOnly", &Preferences::MacroCalendarHighImpactOnly,
     "Calendario macro: solo eventos de impacto alto"},
    {"NtfyOrders", &Preferences::NtfyOrders, "Órdenes ejecutadas y rechazadas"},
    {"NtfySimulatedOrders", &Preferences::NtfySimulatedOrders, "También las de la cuenta simulada"},
    {"NtfyLineAlarms", &Preferences::NtfyLineAlarms, "Alarmas de líneas"},
    {"NtfyRectangleAlarms", &Preferences::NtfyRectangleAlarms, "Alarmas de rectángulos"},
    {"NtfyIndicatorAlerts", &Preferences::NtfyIndicatorAlerts, "Alertas de indicadores (entrada CRT)"},
};

// Has no fallback value, unlike the numbers: an empty text is stored as it is, before the record
// is normalized.
struct TextField {
    const char* Member;
    std::string Preferences::*Value;
};

constexpr TextField TextFields[] = {
    {"NtfyTopic", &Preferences::NtfyTopic},
    {"NtfyServer", &Preferences::NtfyServer},
};

QLabel* RowText(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #c9d1d9;"));
    return label;
}

}  // namespace

// The width and step are starting values. The constructor sets its own step afterwards, and Row
// widens the box.
QSpinBox* PreferencesDialog::Number(int minimum, int maximum) {
    auto* box = new QSpinBox();
    box->setRange(minimum, maximum);
    box->setSingleStep(1);
    box->setMinimumWidth(120);
    box->setMinimumHeight(30);
    return box;
}

// Puts the label in the stretching column and the control at the right, so controls of different
// rows line up. The tooltip is set on the whole row and therefore also appears over the label.
QWidget* PreferencesDialog::Row(const QString& label, QWidget* control, const QString& tooltip) {
    auto* row = new QWidget();
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setColumnStretch(0, 1);
    grid->addWidget(RowText(label), 0, 0, Qt::AlignVCenter);
    // Only raises the minimum: a number box made with 120 becomes 200, while a control that
    // already asks for more keeps its width.
    control->setMinimumWidth(std::max(200, control->minimumWidth()));
    grid->addWidget(control, 0, 1);
    if (!tooltip.isEmpty()) row->setToolTip(tooltip);
    return row;
}

// Position of the first choice with this value, or -1 when the list has none; callers must handle
// -1 before indexing.
int PreferencesDialog::IndexOf(const std::vector<alerts::SoundChoice>& choices, const std::string& id) {
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (choices[i].Value == id) return static_cast<int>(i);
    return -1;
}

std::string PreferencesDialog::Megabytes(std::int64_t bytes) {
    // Divides by 1024 * 1024, so 1572864 bytes are 1.5 before formatting.
    return core::common::FormatNumber(static_cast<double>(bytes) / 1048576.0, "0.0", core::common::NumberCulture::Spanish) +
           " MB";
}

// Works on its own copy of the record, so the caller's is not changed. Both callbacks may be
// empty: without clear the cache section is left out, and without sizes its label stays blank.
PreferencesDialog::PreferencesDialog(const Preferences& preferences, CacheSizes sizes, ClearCache clear, QWidget* parent)
    : QDialog(parent), preferences_(preferences), cacheSizes_(std::move(sizes)), clear_(std::move(clear)) {
    setWindowTitle(QStringLiteral("Preferencias"));
    resize(700, 0);
    setMinimumWidth(700);

    // Controls, filled from the record.
    const auto number = [this](const char* member, int minimum, int maximum, int step, bool milliseconds) {
        QSpinBox* box = Number(minimum, maximum);
        box->setObjectName(QLatin1String(member));
        box->setSingleStep(step);
        if (milliseconds) box->setSuffix(QStringLiteral(" ms"));
        numbers_[member] = box;
        return box;
    };
    // A spin box clamps what it is given to its range. A stored latency limit of 20 would
    // therefore show as 50, and accepting the dialog would store 50 even if the user never touched
    // the box.
    number("DefaultStopTicks", 0, 2000, 1, false);
    number("DefaultTargetTicks", 0, 2000, 1, false);
    number("BreakEvenOffsetTicks", 0, 100, 1, false);
    number("AlarmDistanceTicks", 1, 50, 1, false);
    number("LatencyWarningMs", 50, 60000, 100, true);
    number("AutoZoomCandles", 0, 5000, 1, false);
    number("RepaintIntervalMs", 16, 2000, 10, true);
    // Must follow the number() calls: the map's operator[] would insert a null pointer for a
    // missing name, and the next step dereferences it.
    for (const NumberField& f : NumberFields) numbers_[f.Member]->setValue(preferences_.*f.Value);
    for (const CheckField& f : CheckFields) {
        auto* box = new QCheckBox(QString::fromUtf8(f.Text));
        box->setObjectName(QLatin1String(f.Member));
        box->setChecked(preferences_.*f.Value);
        checks_[f.Member] = box;
    }
    for (const TextField& f : TextFields) {
        auto* box = new QLineEdit(Q(preferences_.*f.Value));
        box->setObjectName(QLatin1String(f.Member));
        texts_[f.Member] = box;
    }
    texts_["NtfyTopic"]->setPlaceholderText(QStringLiteral("vacío = sin avisos push"));
    texts_["NtfyServer"]->setPlaceholderText(QStringLiteral("vacío = sin avisos push"));
    channel_ = new QComboBox();
    channel_->setObjectName(QStringLiteral("UpdateChannel"));
    channel_->addItem(QString::fromUtf8(StableText));
    channel_->addItem(QString::fromUtf8(BetaText));
    channel_->setMinimumWidth(200);
    // The item order matters, since Accept reads index 1 as beta. Any stored channel other than
    // "beta" is shown as stable and becomes "stable" on accepting.
    channel_->setCurrentIndex(preferences_.UpdateChannel == "beta" ? 1 : 0);

    QCheckBox* orders = checks_["NtfyOrders"];
    QCheckBox* simulated = checks_["NtfySimulatedOrders"];
    // The connection below reacts only to later changes, so the initial state is set by hand.
    // Disabling the box does not uncheck it: Accept still stores its mark, and it is back when the
    // orders box is checked again.
    simulated->setEnabled(orders->isChecked());
    connect(orders, &QCheckBox::toggled, simulated, &QCheckBox::setEnabled);

    // Sections.
    const auto section = [](std::string_view icon, const char* title, const char* accent, std::vector<QWidget*> rows) {
        return DialogKit::Section(Q(icon), QString::fromUtf8(title), DialogKit::ColorOf(accent), rows);
    };
    auto* sendTo = RowText(QStringLiteral("Enviar al móvil:"));
    sendTo->setContentsMargins(0, 4, 0, 0);
    // The left margin shows that the simulated-account option depends on the orders option above
    // it.
    auto* indented = new QWidget();
    auto* indent = new QHBoxLayout(indented);
    indent->setContentsMargins(24, 0, 0, 0);
    indent->addWidget(simulated);

    // The controls were made without a parent and are placed here by name. A misspelt name would
    // not fail at the lookup but yield a null pointer, because operator[] adds the missing entry.
    std::vector<QWidget*> page = {
        section(DialogKit::RisingLineIcon, "Operativa", "#2f81f7",
                {Row(QStringLiteral("SL por defecto (ticks, 0 = manual)"), numbers_["DefaultStopTicks"]),
                 Row(QStringLiteral("TP por defecto (ticks, 0 = manual)"), numbers_["DefaultTargetTicks"]),
                 Row(QStringLiteral("Offset del break even (ticks)"), numbers_["BreakEvenOffsetTicks"]),
                 Row(QStringLiteral("Distancia de la alarma (ticks)"), numbers_["AlarmDistanceTicks"]),
                 checks_["ArmOrdersByDefault"]}),
        section(ChartLineIcon, "Gráfico", "#22b8a6",
                {Row(QStringLiteral("Aviso de latencia"), numbers_["LatencyWarningMs"],
                     QStringLiteral("Si la latencia media de los datos supera este valor: aviso en el gráfico principal "
                                    "(sin posición abierta) y latencia en rojo y negrita abajo a la derecha")),
                 Row(QStringLiteral("Velas con Auto (0 = todas)"), numbers_["AutoZoomCandles"],
                     QStringLiteral("Al pulsar Auto se encajan estas velas, las más recientes, a lo ancho del panel, con "
                                    "su máximo y mínimo dentro. Si el panel es estrecho y no caben, se muestran las que "
                                    "quepan")),
                 Row(QStringLiteral("Intervalo de repintado"), numbers_["RepaintIntervalMs"],
                     QStringLiteral("Cada cuánto se repinta el gráfico: menos ms = más fluido pero más CPU")),
                 checks_["ShowContractNumbers"], checks_["ShowCandlePointOfControl"],
                 checks_["MacroCalendarHighImpactOnly"]}),
        section(BellIcon, "Aviso push (ntfy)", "#8b7cf6",
                {Row(QStringLiteral("Tema"), texts_["NtfyTopic"]), Row(QStringLiteral("Servidor"), texts_["NtfyServer"]),
                 sendTo, orders, indented, checks_["NtfyLineAlarms"], checks_["NtfyRectangleAlarms"],
                 checks_["NtfyIndicatorAlerts"]}),
        section(DialogKit::DownloadIcon, "Actualizaciones", "#3fb950",
                {Row(QStringLiteral("Canal de actualizaciones"), channel_,
                     QStringLiteral("Estable: versiones probadas. Beta - experimental: las ultimas novedades en cuanto se "
                                    "publican, pero puede tener errores con frecuencia. No se puede volver de beta a "
                                    "estable con una version mas antigua: se espera a que estable la alcance"))}),
        section(PlayIcon, "Sonidos", "#e3a008", {SoundRows(preferences_.Sounds)}),
    };
    // Without a clear callback CacheRow does not run and there is no size label, a case
    // RefreshSizes tests for.
    if (clear_) page.push_back(section(FolderIcon, "Caché de histórico", "#f0524f", {CacheRow()}));

    cancel_ = DialogKit::Action(QStringLiteral("Cancelar"), Q(DialogKit::CloseIcon), false, 112);
    cancel_->setObjectName(QStringLiteral("preferencesCancel"));
    // Leaves Enter to the accept button, which is made the default further down.
    cancel_->setAutoDefault(false);
    accept_ = DialogKit::Action(QStringLiteral("Aceptar"), Q(DialogKit::CheckIcon), true, 112);
    accept_->setObjectName(QStringLiteral("preferencesAccept"));
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // Calls the dialog's own Accept, which collects the values and then closes. Connecting
    // QDialog::accept directly would close without a result.
    connect(accept_, &QPushButton::clicked, this, [this] { Accept(); });
    DialogKit::Frame(this, Q(SlidersIcon), QStringLiteral("Preferencias"),
                     QStringLiteral("Operativa, gráfico, avisos, actualizaciones y sonidos"), DialogKit::Blue,
                     DialogKit::Page(page), nullptr, {cancel_, accept_});
    accept_->setDefault(true);  // once it is inside the dialog
    // Needs the label that CacheRow creates while the page is built, so it cannot run earlier.
    RefreshSizes();
    // Replaces the height of 0 given at the start with the largest one the dialog's limit permits.
    resize(700, maximumHeight());
}

// Makes one row per sound event, with a list and a play button, and records the list and its
// choices under the event's key. SelectedSounds relies on both maps having been filled here.
QWidget* PreferencesDialog::SoundRows(const SoundSettings& settings) {
    auto* rows = new QWidget();
    auto* layout = new QVBoxLayout(rows);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (const SoundEvents::Event& event : SoundEvents::Events) {
        const std::string key(event.Key);
        const std::string current = settings.For(event.Key);
        std::optional<std::filesystem::path> file;
        // A value with the file prefix names a sound file; the rest after the prefix is its path.
        // It is passed to Choices so that the list can take the current file into account. Without
        // the prefix, file stays empty.
        if (current.starts_with(SoundEvents::FilePrefix)) file = current.substr(SoundEvents::FilePrefix.size());
        std::vector<alerts::SoundChoice> choices = alerts::SoundPlayer::Choices(file);

        auto* box = new QComboBox();
        box->setObjectName(QString::fromStdString("sound-" + key));
        box->setMinimumWidth(200);
        for (const alerts::SoundChoice& c : choices) box->addItem(QString::fromStdString(c.Label));
        const int index = IndexOf(choices, current);
        // A stored value that is not among the choices falls back to the first one, and accepting
        // then stores that first choice in its place.
        box->setCurrentIndex(index >= 0 ? index : 0);

        auto* play = DialogKit::Action(QStringLiteral("Probar"), Q(PlayIcon), false, 0);
        play->setAutoDefault(false);
        // Looks the box and list up at the time of the click, so it plays the current selection
        // even if it has not been accepted. The key is captured by copy because the loop variable
        // ends with its iteration, and the maps are filled only below.
        connect(play, &QPushButton::clicked, this, [this, key] {
            const auto& list = soundChoices_[key];
            const int selected = soundBoxes_[key]->currentIndex();
            // An index of -1, which a combo box reports when nothing is selected, counts as 0; the
            // check for an empty list keeps that 0 valid.
            if (!list.empty()) alerts::SoundPlayer::Play(list[static_cast<std::size_t>(selected >= 0 ? selected : 0)].Value);
        });

        auto* row = new QWidget();
        auto* grid = new QGridLayout(row);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(8);
        grid->setColumnStretch(0, 1);
        grid->addWidget(RowText(Q(event.Label)), 0, 0, Qt::AlignVCenter);
        grid->addWidget(box, 0, 1);
        grid->addWidget(play, 0, 2);
        layout->addWidget(row);
        soundBoxes_[key] = box;
        // Moved only after the combo box was filled from it. Item n of the box corresponds to
        // entry n of this list, so neither may be sorted or filtered alone.
        soundChoices_[key] = std::move(choices);
    }
    return rows;
}

// Builds the sizes label, the clear button with its confirmation popup, and the note below them.
// The label gets its text later from RefreshSizes.
QWidget* PreferencesDialog::CacheRow() {
    sizes_ = new QLabel();
    sizes_->setObjectName(QStringLiteral("cacheSizes"));
    sizes_->setStyleSheet(QStringLiteral("color: rgb(128, 128, 128);"));
    clearButton_ = DialogKit::Action(QStringLiteral("Borrar caché"), Q(BinIcon), false, 0);
    clearButton_->setObjectName(QStringLiteral("clearCache"));
    clearButton_->setAutoDefault(false);
    clearButton_->setToolTip(QStringLiteral("Borra el histórico descargado (history.sqlite). Los ticks grabados no se tocan"));

    // As a popup window it closes when the user clicks elsewhere, which serves as the way to
    // decline. The dialog is its parent and destroys it.
    auto* flyout = new QFrame(this, Qt::Popup);
    flyout->setObjectName(QStringLiteral("clearCacheFlyout"));
    flyout->setStyleSheet(QStringLiteral("#clearCacheFlyout { background: #1b2027; border: 1px solid #2c3440; }"));
    auto* flyoutLayout = new QVBoxLayout(flyout);
    flyoutLayout->setContentsMargins(6, 6, 6, 6);
    auto* confirm = new QPushButton();
    confirm->setObjectName(QStringLiteral("clearCacheConfirm"));
    confirm->setStyleSheet(QStringLiteral("QPushButton { padding: 6px 12px; }"));
    ButtonIcons::SetText(confirm, QStringLiteral("Borrar el histórico descargado"), Q(BinIcon));
    flyoutLayout->addWidget(confirm);
    flyout_ = flyout;
    connect(clearButton_, &QPushButton::clicked, this, [this] {
        // Right edges aligned: the width first.
        flyout_->ensurePolished();
        flyout_->adjustSize();
        // The horizontal offset is the button's width minus the popup's. A button 110 wide and a
        // popup 220 wide give -110, so the popup starts 110 to the left and both end at the same
        // x, just below the button.
        OnScreen::ShowPopup(flyout_, clearButton_->mapToGlobal(
                                         QPoint(clearButton_->width() - flyout_->width(), clearButton_->height())));
    });
    connect(confirm, &QPushButton::clicked, this, [this] { ClearHistory(); });

    auto* row = new QWidget();
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->addWidget(sizes_, 1, Qt::AlignVCenter);
    rowLayout->addWidget(clearButton_);

    auto* note = new QLabel(QStringLiteral(
        "Se vuelve a descargar de IBKR en la próxima conexión. El footprint grabado (ticks) se conserva."));
    note->setWordWrap(true);
    QFont font = note->font();
    font.setPixelSize(12);
    note->setFont(font);
    note->setStyleSheet(QStringLiteral("color: rgb(128, 128, 128);"));

    auto* stack = new QWidget();
    auto* stackLayout = new QVBoxLayout(stack);
    stackLayout->setContentsMargins(0, 0, 0, 0);
    stackLayout->setSpacing(6);
    stackLayout->addWidget(row);
    stackLayout->addWidget(note);
    return stack;
}

// Takes effect immediately, and cancelling the dialog does not bring the history back. The sizes
// are read as soon as the callback returns, so they show what it has done by then.
void PreferencesDialog::ClearHistory() {
    if (flyout_) flyout_->hide();
    if (clear_) clear_();
    RefreshSizes();
}

void PreferencesDialog::RefreshSizes() {
    // Null when the cache section was not built; the constructor calls this in either case.
    if (!sizes_) return;
    if (!cacheSizes_) {
        sizes_->clear();
        return;
    }
    // The order of the pair matters: downloaded history first, recorded ticks second, both in
    // bytes.
    const auto [history, ticks] = cacheSizes_();
    sizes_->setText(QString::fromStdString("Histórico: " + Megabytes(history) + " · Ticks grabados: " + Megabytes(ticks)));
}

// Turns the selected indexes back into sound values, in the order of the event table.
SoundSettings PreferencesDialog::SelectedSounds() const {
    SoundSettings::Entries entries;
    for (const SoundEvents::Event& event : SoundEvents::Events) {
        const std::string key(event.Key);
        const auto box = soundBoxes_.find(key);
        const auto list = soundChoices_.find(key);
        // An event without a box or with no choices gets no entry, which also keeps the index
        // below inside the list.
        if (box == soundBoxes_.end() || list == soundChoices_.end() || list->second.empty()) continue;
        const int selected = box->second->currentIndex();
        entries.emplace_back(key, list->second[static_cast<std::size_t>(selected >= 0 ? selected : 0)].Value);
    }
    return SoundSettings(std::move(entries));
}

void PreferencesDialog::Accept() {
    // Starts from the record the dialog was opened with, so members that have no control here keep
    // their values through to normalization.
    Preferences p = preferences_;
    for (const NumberField& f : NumberFields) {
        const QSpinBox* box = numbers_.at(f.Member);
        // cleanText leaves out the suffix, so a latency box showing nothing but " ms" counts as
        // empty and stores 1000. The box's value() is not used then, as it would still give a
        // number.
        p.*f.Value = box->cleanText().trimmed().isEmpty() ? f.EmptyValue : box->value();
    }
    for (const CheckField& f : CheckFields) p.*f.Value = checks_.at(f.Member)->isChecked();
    for (const TextField& f : TextFields) p.*f.Value = texts_.at(f.Member)->text().toStdString();
    p.UpdateChannel = channel_->currentIndex() == 1 ? "beta" : "stable";
    p.Sounds = SelectedSounds();
    // Set before accept(), which emits finished: the handler connected in AskAsync reads the
    // result during that signal. Rejecting the dialog does not pass through here and so produces
    // no new record.
    result_ = p.Normalized();
    accept();
}

// Opens the dialog and returns without waiting; done is called once it finishes, whether accepted
// or cancelled. The returned pointer is valid only until the dialog closes, because it then
// deletes itself.
PreferencesDialog* PreferencesDialog::AskAsync(QWidget* parent, const Preferences& preferences, CacheSizes sizes,
                                               ClearCache clear,
                                               std::function<void(std::optional<Preferences>)> done) {
    auto* dialog = new PreferencesDialog(preferences, std::move(sizes), std::move(clear), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Using the dialog as the context ties the connection to its lifetime. The deletion on close
    // is deferred, so the handler can still read the result.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int) {
        if (done) done(dialog->Result());
    });
    // Window-modal: the parent window is blocked, but the event loop goes on and the caller
    // continues.
    dialog->open();
    return dialog;
}

// Like the three lookups below, returns null for an unknown name and uses find, so a wrong name
// adds no entry to the map that Accept reads.
QSpinBox* PreferencesDialog::NumberBox(const std::string& member) const {
    const auto it = numbers_.find(member);
    return it == numbers_.end() ? nullptr : it->second;
}

QCheckBox* PreferencesDialog::CheckBox(const std::string& member) const {
    const auto it = checks_.find(member);
    return it == checks_.end() ? nullptr : it->second;
}

QLineEdit* PreferencesDialog::TextBox(const std::string& member) const {
    const auto it = texts_.find(member);
    return it == texts_.end() ? nullptr : it->second;
}

// Takes the sound event's key, not a member name of the record as the other lookups do.
QComboBox* PreferencesDialog::SoundBox(const std::string& eventKey) const {
    const auto it = soundBoxes_.find(eventKey);
    return it == soundBoxes_.end() ? nullptr : it->second;
}

}  // namespace vc::app::settings
