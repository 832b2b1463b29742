/*
 * Edits the settings of one automatic strategy, in a Strong OB or a ranges variant chosen by
 * settings.Strategy, and hands them back through a callback. The constructor fills the controls;
 * working_ keeps the whole settings object, and Read lays the control values over a copy of it. An
 * import replaces working_, refills the controls and parks the file's detection parameters in
 * pendingOb_. Accept checks the schedule, offers pendingOb_ to apply_ and then sets result_, which
 * ShowAsync delivers when the dialog finishes.
 */
#include "App/AutoStrategies/StrongObSettingsDialog.h"

#include <cmath>
#include <exception>

#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "App/AutoStrategies/ScheduleEditor.h"
#include "App/AutoStrategies/StrategyHelp.h"
#include "App/Dialogs/DialogKit.h"
#include "App/Replay/NumberField.h"
#include "App/Settings/FilePicker.h"
#include "App/Utf8.h"
#include "Core/AutoStrategies/SessionSchedule.h"
#include "Core/AutoStrategies/StrategyPreset.h"
#include "Core/Common/AtomicFile.h"
#include "Core/Common/ColorText.h"

namespace vc::app::autostrategies {

namespace {

using core::autostrategies::SessionSchedule;
using core::autostrategies::StrategyPreset;
using core::indicators::StrongObSettings;
using replay::NumberField;

constexpr std::string_view OperateIcon = "M2.5,13 L7,8.5 L9.5,11 L13.5,3.5 M9.5,3.5 H13.5 V7.5";
constexpr std::string_view ScheduleIcon = "M8,2 A6,6 0 1 0 8,14 A6,6 0 1 0 8,2 Z M8,5 V8.5 L10.5,10";
constexpr std::string_view RiskIcon = "M8,1.8 L13,3.8 V8 C13,11 10.8,13.2 8,14.2 C5.2,13.2 3,11 3,8 V3.8 Z";

// Most of these labels are both the visible caption and the key for StrategyHelp, which matches
// the start of them: "Margen por contrato ($) para el disponible" is found by the row "Margen por
// contrato". Rewording the beginning of such a label silently loses its help.
constexpr std::string_view ContractsLabel = "Contratos por orden";
constexpr std::string_view RiskRewardLabel = "Objetivo (R, medido desde la entrada)";
constexpr std::string_view MaxIdleLabel = "Velas máx. sin ejecutar";
constexpr std::string_view MaxLiveLabel = "Órdenes vivas máx.";
constexpr std::string_view PerCandleLabel = "Órdenes nuevas por vela";
constexpr std::string_view MarginLabel = "Margen por contrato ($) para el disponible";
constexpr std::string_view DailyLossLabel = "Pérdida diaria máx. ($, 0 = sin límite)";
constexpr std::string_view TouchesLabel = "Toques mínimos en el mismo lado";
constexpr std::string_view ScheduleLabel = "Horario por tramos (hora de Madrid)";

constexpr std::string_view InvalidSchedule =
    "Horario no válido: añade al menos un tramo y revisa que ninguno termine antes de empezar ni se solape con otro.";
constexpr std::string_view ForeignFile =
    "Ese fichero no es una configuración de estrategia Strong OB exportada desde el Replay.";
constexpr std::string_view BadDetection =
    "Ese fichero trae parámetros de detección del Strong OB fuera de rango o con colores no válidos: no se ha "
    "importado.";
constexpr std::string_view SecondAccept = " Pulsa Aceptar otra vez para guardar solo los ajustes de la estrategia.";
constexpr std::string_view ImportedTail =
    ". Al aceptar se aplican también los parámetros de detección del Strong OB al indicador de este gráfico: usa la "
    "misma temporalidad.";

// Size comes from the font and colour from the style sheet, so ShowImportLine can replace the
// style sheet and keep the size. The explicit hide() keeps the line out of sight when the dialog
// is shown, until there is a message.
QLabel* MessageLine(std::string_view colour) {
    auto* line = new QLabel();
    line->setWordWrap(true);
    QFont font = line->font();
    font.setPixelSize(12);
    line->setFont(font);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(Q(colour)));
    line->hide();
    return line;
}

QWidget* Explained(std::string_view label, QWidget* control) {
    return StrategyHelp::Explain(DialogKit::Field(Q(label), control), label);
}

QPushButton* AccentButton(const QString& text, const QColor& accent) {
    QPushButton* button = DialogKit::Action(text, Q(DialogKit::CheckIcon), true, 112);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %1; color: white; "
                                         "padding: 8px 16px; }")
                              .arg(accent.name()));
    return button;
}

double ValueOr(const NumberField* box, double whenEmpty) { return box->Value().value_or(whenEmpty); }

// Rounds to the nearest whole number, halves away from zero: 2.5 becomes 3, where a plain cast
// would give 2.
std::int32_t Whole(double value) { return static_cast<std::int32_t>(std::lround(value)); }

// Demands a # and eight more characters as well as a parsable colour: "#3d1f24" has seven in all
// and is refused, as is a missing colour.
bool IsArgb(const std::optional<std::string>& colour) {
    return colour && colour->size() == 9 && (*colour)[0] == '#' && core::common::ColorText::Parse(*colour);
}

bool Within(double value, double low, double high) { return std::isfinite(value) && value >= low && value <= high; }

}  // namespace

StrongObSettingsDialog::StrongObSettingsDialog(QWidget* owner, const Settings& settings, bool adding,
                                               ApplyFunction apply, settings::FilePicker& picker)
    : QDialog(owner),
      working_(settings),
      ranges_(settings.Strategy == Settings::RangesKey),
      apply_(std::move(apply)),
      picker_(picker) {
    const QString name = ranges_ ? QStringLiteral("Rangos y rupturas") : QStringLiteral("Strong OB");
    const QColor accent = ranges_ ? DialogKit::Teal : DialogKit::Violet;
    setWindowTitle((adding ? QStringLiteral("Añadir estrategia · ") : QStringLiteral("Ajustes · ")) + name);

    contracts_ = Field("0", 1, 20, 1, settings.Contracts);
    riskReward_ = Field("0.##", 0.25, 10, 0.25, settings.RiskReward);
    maxIdle_ = Field("0", 1, 500, 1, settings.MaxIdleCandles);
    maxLive_ = Field("0", 1, 50, 1, settings.MaxLiveOrders);
    perCandle_ = Field("0", 1, 10, 1, settings.MaxNewOrdersPerCandle);
    margin_ = Field("0", 0, 200000, 100, settings.MarginPerContract);
    dailyLoss_ = Field("0", 0, 1000000, 50, settings.DailyLossLimit);
    // Settings without a ranges part start from the defaults of RangeStrategySettings, the same
    // fallback that Read uses.
    const core::rangestrategy::RangeStrategySettings rangeSettings = settings.Ranges.value_or(
        core::rangestrategy::RangeStrategySettings{});
    minTouches_ = Field("0", 2, 10, 1, rangeSettings.MinTouches);
    falseBreakouts_ = DialogKit::Switch();
    breakouts_ = DialogKit::Switch();
    tradeRange_ = DialogKit::Switch();
    falseBreakouts_->setChecked(rangeSettings.TradeFalseBreakouts);
    breakouts_->setChecked(rangeSettings.TradeBreakouts);
    tradeRange_->setChecked(rangeSettings.TradeRange);
    schedule_ = new ScheduleEditor();
    schedule_->SetText(settings.Sessions.value_or(std::string()));
    scheduleError_ = MessageLine(ErrorColor);
    scheduleError_->setObjectName(QStringLiteral("strategyScheduleError"));
    importLine_ = MessageLine("#808080");
    importLine_->setObjectName(QStringLiteral("strategyImportLine"));

    std::vector<QWidget*> operate;
    if (ranges_) {
        operate.push_back(DialogKit::Toggle(Q("M2.5,5.5 H12.5 M10,3 L12.5,5.5 L10,8 M13.5,10.5 H3.5 M6,8 L3.5,10.5 L6,13"),
                                            QStringLiteral("Operar falsas rupturas"),
                                            QStringLiteral("Cierra fuera y la siguiente vela vuelve dentro: entrada en "
                                                           "contra hacia el otro borde"),
                                            falseBreakouts_, accent));
        operate.push_back(DialogKit::Toggle(Q(OperateIcon), QStringLiteral("Operar rupturas válidas (retest)"),
                                            QStringLiteral("Dos cierres seguidos fuera: límite a favor esperando el "
                                                           "retest del borde roto"),
                                            breakouts_, accent));
        operate.push_back(DialogKit::Toggle(Q("M2.5,5 H13.5 M2.5,11 H13.5 M5,8 H11"), QStringLiteral("Operar el rango"),
                                            QStringLiteral("Límites en los dos bordes (desactivado por defecto)"),
                                            tradeRange_, accent));
        operate.push_back(DialogKit::Columns(
            {Explained(TouchesLabel, minTouches_), Explained(ContractsLabel, contracts_)}));
    } else {
        operate.push_back(DialogKit::Columns(
            {Explained(ContractsLabel, contracts_), Explained(RiskRewardLabel, riskReward_)}));
    }
    // The controls a kind does not show keep their values and are read back unchanged.
    for (QWidget* unused : ranges_ ? std::vector<QWidget*>{riskReward_}
                                   : std::vector<QWidget*>{minTouches_, falseBreakouts_, breakouts_, tradeRange_}) {
        // The widgets are created without a parent, and a kind's unused ones enter no layout.
        // Making the dialog their parent gets them deleted with it, and hiding them keeps them
        // from appearing loose over the page.
        unused->setParent(this);
        unused->hide();
    }

    auto* scheduleBox = new QWidget();
    auto* scheduleLayout = new QVBoxLayout(scheduleBox);
    scheduleLayout->setContentsMargins(0, 0, 0, 0);
    scheduleLayout->setSpacing(6);
    scheduleLayout->addWidget(StrategyHelp::Explain(schedule_, ScheduleLabel));
    scheduleLayout->addWidget(scheduleError_);

    QWidget* page = DialogKit::Page({
        DialogKit::Section(Q(OperateIcon), ranges_ ? QStringLiteral("Qué opera") : QStringLiteral("Operativa"), accent,
                           operate),
        DialogKit::Section(Q(ScheduleIcon), QStringLiteral("Horario (hora de Madrid)"), accent,
                           {scheduleBox, DialogKit::Columns({Explained(MaxIdleLabel, maxIdle_)})}),
        DialogKit::Section(Q(RiskIcon), QStringLiteral("Control de riesgo"), accent,
                           {DialogKit::Columns({Explained(MaxLiveLabel, maxLive_), Explained(PerCandleLabel, perCandle_),
                                                Explained(MarginLabel, margin_),
                                                Explained(DailyLossLabel, dailyLoss_)})}),
        importLine_,
    });

    cancel_ = DialogKit::Action(QStringLiteral("Cancelar"), Q(DialogKit::CloseIcon), false, 112);
    cancel_->setObjectName(QStringLiteral("strategyCancel"));
    // Otherwise the button would become the default while focused, and Enter would cancel instead
    // of accept.
    cancel_->setAutoDefault(false);
    accept_ = AccentButton(adding ? QStringLiteral("Añadir") : QStringLiteral("Aceptar"), accent);
    accept_->setObjectName(QStringLiteral("strategyAccept"));
    // Importing is offered only for Strong OB. For ranges import_ stays null, which the connect
    // further down tests for.
    if (!ranges_) {
        import_ = DialogKit::Action(QStringLiteral("Importar…"), Q(DialogKit::DownloadIcon), false, 112);
        import_->setObjectName(QStringLiteral("strategyImport"));
        import_->setAutoDefault(false);
    }
    DialogKit::Frame(this, Q(DialogKit::RisingLineIcon), name,
                     ranges_ ? QStringLiteral("Opera la zona que el precio no logra romper. Toques medidos con los "
                                              "cuerpos de las velas, siempre del mismo lado.")
                             : QStringLiteral("Límite un tick por fuera de cada Strong OB nuevo, stop en la mitad del "
                                              "OB y objetivo a R veces el riesgo."),
                     accent, page, import_, {cancel_, accept_});
    accept_->setDefault(true);
    connect(accept_, &QPushButton::clicked, this, [this] { Accept(); });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        result_.reset();
        reject();
    });
    if (import_) connect(import_, &QPushButton::clicked, this, [this] { ImportAsync(); });

    setFixedWidth(Width);
    DialogKit::FitHeight(this);
}

StrongObSettingsDialog* StrongObSettingsDialog::ShowAsync(QWidget* owner, const Settings& settings, bool adding,
                                                          ApplyFunction apply, Done done,
                                                          settings::FilePicker* picker) {
    auto* dialog = new StrongObSettingsDialog(owner, settings, adding, std::move(apply),
                                              picker ? *picker : settings::FilePicker::Desktop());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog deletes itself after closing but still exists while finished is being emitted, so
    // Result() is read here. The pointer that ShowAsync returns must not be used once the dialog
    // has closed.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int) {
        if (done) done(dialog->Result());
    });
    dialog->open();
    return dialog;
}

NumberField* StrongObSettingsDialog::Field(std::string format, double minimum, double maximum, double step,
                                           double value) {
    auto* box = new NumberField(std::move(format), minimum, maximum, step, value);
    // Zero and QWIDGETSIZE_MAX lift the width limits, so the column layout decides how wide the
    // box is.
    box->setMinimumWidth(0);
    box->setMaximumWidth(QWIDGETSIZE_MAX);
    box->setMinimumHeight(34);
    return box;
}

// Checks detection parameters from a file before they can reach the indicator. Limits are
// inclusive and a single failure rejects the whole set: an OB size of 200 ticks passes and 201
// does not, a body of 5 passes and 5.5 does not. NaN and infinities fail too.
bool StrongObSettingsDialog::AcceptsOb(const StrongObSettings& ob) {
    return Within(ob.MaxWickPercent, 0, 100) && Within(ob.MaxPullbackPercent, 0, 100) && Within(ob.MinBodyAtr, 0, 5) &&
           ob.MinObSizeTicks >= 1 && ob.MinObSizeTicks <= 200 && IsArgb(ob.BullishColor) &&
           IsArgb(ob.BearishColor) && IsArgb(ob.BorderColor);
}

// Starts from working_ so that values with no control here, such as Strategy, survive. Ranges is
// filled in for both kinds: for Strong OB the hidden controls give back what they were loaded
// with.
StrongObSettingsDialog::Settings StrongObSettingsDialog::Read() const {
    Settings s = working_;
    core::rangestrategy::RangeStrategySettings ranges = s.Ranges.value_or(core::rangestrategy::RangeStrategySettings{});
    // A box without a value falls back to a fixed number, not to the earlier setting: an empty
    // idle limit gives 20 candles, an empty live limit 6 orders.
    ranges.MinTouches = Whole(ValueOr(minTouches_, 3));
    ranges.TradeFalseBreakouts = falseBreakouts_->isChecked();
    ranges.TradeBreakouts = breakouts_->isChecked();
    ranges.TradeRange = tradeRange_->isChecked();
    s.Ranges = ranges;
    s.Contracts = Whole(ValueOr(contracts_, 1));
    s.RiskReward = ValueOr(riskReward_, 1);
    s.MaxIdleCandles = Whole(ValueOr(maxIdle_, 20));
    s.MaxLiveOrders = Whole(ValueOr(maxLive_, 6));
    s.MaxNewOrdersPerCandle = Whole(ValueOr(perCandle_, 2));
    s.MarginPerContract = ValueOr(margin_, 0);
    s.DailyLossLimit = ValueOr(dailyLoss_, 0);
    const auto parsed = SessionSchedule::TryParse(schedule_->Text());
    // Accept lets only a parsable schedule through, so the default stands in just when Read runs
    // with an invalid one. Dereferencing it relies on SessionSchedule::Default being a valid
    // schedule itself.
    s.Sessions = SessionSchedule::Format(parsed ? *parsed : *SessionSchedule::TryParse(SessionSchedule::Default));
    return s;
}

void StrongObSettingsDialog::Accept() {
    // This check comes before apply_, so an invalid schedule keeps the dialog open without the
    // detection parameters having been handed over.
    if (!SessionSchedule::TryParse(schedule_->Text())) {
        scheduleError_->setText(Q(InvalidSchedule));
        scheduleError_->show();
        DialogKit::FitHeight(this);
        return;
    }
    scheduleError_->hide();
    // A text from apply_ is a warning: the dialog stays open and shows it. warned_ then makes the
    // next click skip apply_ and save only the strategy settings, as the message says; without it
    // the same warning could come back on each click. When there is no warning, the same click
    // goes on to save.
    if (pendingOb_ && apply_ && !warned_) {
        if (const std::optional<std::string> warning = apply_(*pendingOb_)) {
            warned_ = true;
            ShowImportLine(QString::fromStdString(*warning) + Q(SecondAccept), WarningColor);
            return;
        }
    }
    result_ = Read();
    accept();
}

void StrongObSettingsDialog::ImportAsync() {
    settings::FileRequest request;
    request.Title = QStringLiteral("Importar configuración del Replay");
    request.Filter = QStringLiteral("Configuración de estrategia (*.json)");
    // The answer may arrive after the dialog has been closed and deleted; the QPointer is then
    // null and the callback stops. No path means nothing was chosen, and nothing changes.
    QPointer<StrongObSettingsDialog> self(this);
    picker_.ChooseOpenFile(this, request, [self](std::optional<std::filesystem::path> path) {
        if (!self || !path) return;
        std::optional<StrategyPreset> preset;
        try {
            preset = StrategyPreset::FromJson(core::common::AtomicFile::ReadText(*path));
        } catch (const std::exception&) {
            preset.reset();  // unreadable: the same as a foreign file
        }
        // This check and the next come before the first assignment, so a refused file leaves the
        // fields, working_ and an earlier import's pendingOb_ as they were.
        if (!preset || !preset->Settings) {
            self->ShowImportLine(Q(ForeignFile), ErrorColor);
            return;
        }
        if (preset->Ob && !AcceptsOb(*preset->Ob)) {
            self->ShowImportLine(Q(BadDetection), ErrorColor);
            return;
        }
        // working_ takes the complete imported settings because Read copies from it what the
        // controls do not show; refilling the controls alone would mix new values with old ones.
        self->working_ = *preset->Settings;
        self->Fill(self->working_);
        self->scheduleError_->hide();
        self->pendingOb_ = preset->Ob;  // a preset without detection parameters applies none
        // The new parameters get their own offer to apply_, even when an earlier import already
        // drew a warning.
        self->warned_ = false;
        std::string line = "Importada";
        const std::string timeframe = preset->TimeframeText();
        // The instrument is named only along with a timeframe. With "MES" and a timeframe text of
        // "5 min" the line reads "Importada (probada en velas de 5 min de MES)", and ImportedTail
        // adds the full stop.
        if (!timeframe.empty()) {
            line += " (probada en velas de " + timeframe;
            if (preset->Instrument && !preset->Instrument->empty()) line += " de " + *preset->Instrument;
            line += ")";
        }
        self->ShowImportLine(QString::fromStdString(line) + Q(ImportedTail), ImportedColor);
    });
}

// Loads the controls that a Strong OB import can change; those of the ranges kind are not touched,
// as that kind has no import button.
void StrongObSettingsDialog::Fill(const Settings& s) {
    contracts_->SetValue(s.Contracts);
    riskReward_->SetValue(s.RiskReward);
    maxIdle_->SetValue(s.MaxIdleCandles);
    maxLive_->SetValue(s.MaxLiveOrders);
    perCandle_->SetValue(s.MaxNewOrdersPerCandle);
    margin_->SetValue(s.MarginPerContract);
    dailyLoss_->SetValue(s.DailyLossLimit);
    schedule_->SetText(s.Sessions.value_or(std::string()));
}

void StrongObSettingsDialog::ShowImportLine(const QString& text, std::string_view colour) {
    importLine_->setText(text);
    importLine_->setStyleSheet(QStringLiteral("color: %1;").arg(Q(colour)));
    importLine_->show();
    // The line that has just appeared, or a longer text in it, needs more height at the fixed
    // width.
    DialogKit::FitHeight(this);
}

}  // namespace vc::app::autostrategies
