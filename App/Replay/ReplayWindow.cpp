/*
 * Builds the window in which a strategy is backtested over recorded ticks: a form on the left, and
 * progress, status and results on the right. ReadSettings turns the form into a ReplaySettings,
 * which Run checks and hands to the engine on a detached thread, while Export writes the strategy
 * part of it to a JSON file. Progress, result and errors come back as work queued to the UI
 * thread, where a guarded pointer drops them if the window has gone. The member run_ marks a run
 * in progress: Run sets it, Cancel signals through it and RunEnded clears it. Widgets and run_ are
 * touched on the UI thread alone.
 */
#include "App/Replay/ReplayWindow.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "App/AutoStrategies/ScheduleEditor.h"
#include "App/AutoStrategies/StrategyHelp.h"
#include "App/Widgets/ButtonIcons.h"
#include "App/Dialogs/DialogKit.h"
#include "App/LaterOnUiThread.h"
#include "App/Replay/NumberField.h"
#include "App/Replay/ReplayResultsView.h"
#include "App/Settings/FilePicker.h"
#include "App/Utf8.h"
#include "Core/AutoStrategies/SessionSchedule.h"
#include "Core/AutoStrategies/StrategyPreset.h"
#include "Core/Common/AppLog.h"
#include "Core/Common/BackgroundSaves.h"
#include "Core/Common/Errors.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Common/Text.h"
#include "Core/Market/Instruments.h"
#include "Core/Replay/ReplayEngine.h"
#include "Core/Replay/TickTapeFolder.h"

namespace fs = std::filesystem;

namespace vc::app::replay {

namespace {

using namespace std::chrono;
using core::replay::ReplaySettings;
using core::replay::TickTapeFolder;

constexpr const char* ReplayHeroIcon = "M8,2 A6,6 0 1 0 8,14 A6,6 0 1 0 8,2 Z M6.5,5.5 L10.5,8 L6.5,10.5 Z";
constexpr const char* RunIcon = "M5,3 L12.5,8 L5,13 Z";
constexpr const char* SaveIcon = "M3,2.5 H11.5 L13.5,4.5 V13.5 H3 Z M5.5,2.5 V6 H10.5 V2.5 M5.5,13.5 V9.5 H10.5 V13.5";
constexpr const char* CancelReplayIcon = "M4,4 H12 V12 H4 Z";
constexpr const char* FolderIcon = "M2,4 H6.5 L8,5.5 H14 V13 H2 Z";

// The position in the table below is also the index in the combo box, so ReadSettings can look up
// the seconds by the selected index. Reordering the table means checking DefaultTimeframe too.
struct TimeframeChoice {
    const char* Label;
    std::int32_t Seconds;
};
constexpr TimeframeChoice Timeframes[] = {{"30 s", 30},     {"1 min", 60},     {"2 min", 120},  {"3 min", 180},
                                          {"5 min", 300},   {"15 min", 900},   {"30 min", 1800}, {"1 h", 3600},
                                          {"4 h", 14400},   {"1 día", 86400}};
// An index into Timeframes, not a number of seconds: 1 selects "1 min", which is 60 s.
constexpr int DefaultTimeframe = 1;
// Name of the dynamic property set on a field once the user types in it; FollowInstrument reads it
// to leave that field alone.
constexpr const char* EditedProperty = "vcEditedByUser";

// One numeric field: label, pattern, limits, step, the value shown at first and the one an empty
// field gives.
struct NumberInput {
    // Besides being shown, the label is the key by which Number() finds the field, so each label
    // has to be unique.
    const char* Label;
    const char* Pattern;
    // Default and WhenEmpty are separate because clearing a field can mean something other than
    // its starting value, as it does for Margin.
    double Min, Max, Step, Default, WhenEmpty;
};
constexpr NumberInput Contracts{"Contratos por orden", "0", 1, 20, 1, 1, 1};
constexpr NumberInput RiskReward{"Objetivo (R)", "0.##", 0.25, 10, 0.25, 1, 1};
constexpr NumberInput MaxIdle{"Velas máx. sin ejecutar", "0", 1, 500, 1, 20, 20};
constexpr NumberInput MaxLive{"Órdenes vivas máx.", "0", 1, 50, 1, 6, 6};
constexpr NumberInput PerCandle{"Órdenes nuevas por vela", "0", 1, 10, 1, 2, 2};
constexpr NumberInput DailyLoss{"Pérdida diaria máx. ($, 0 = no)", "0", 0, 1000000, 50, 0, 0};
constexpr NumberInput MaxWick{"Mecha máxima (%)", "0", 0, 100, 1, 25, 25};
constexpr NumberInput MaxPullback{"Retroceso máximo (%)", "0", 0, 100, 1, 30, 30};
constexpr NumberInput MinBody{"Cuerpo mínimo (ATR)", "0.0", 0, 5, 0.1, 0.5, 0.5};
constexpr NumberInput MinObSize{"Tamaño mínimo OB (ticks)", "0", 1, 200, 1, 3, 3};
constexpr NumberInput TickSize{"Tamaño del tick", "0.####", 0.0001, 100, 0.25, 0.25, 0.25};
constexpr NumberInput PointValue{"Valor del punto ($)", "0.##", 0.01, 100000, 1, 5, 5};
constexpr NumberInput Capital{"Capital inicial ($)", "0", 0, 100000000, 1000, 20000, 20000};
// The one input whose two last values differ: the form opens with 2000, but an emptied field reads
// as 0, which the label declares to be no limit.
constexpr NumberInput Margin{"Margen por contrato ($, 0 = sin límite)", "0", 0, 200000, 100, 2000, 0};
constexpr NumberInput Commission{"Comisión por lado ($)", "0.00", 0, 100, 0.05, 0.8, 0.8};
constexpr NumberInput EntryThrough{"Ticks que debe atravesar el límite de entrada", "0", 0, 20, 1, 1, 1};
constexpr NumberInput TargetThrough{"Ticks que debe atravesar el objetivo", "0", 0, 20, 1, 1, 1};
constexpr NumberInput StopSlippage{"Deslizamiento del stop (ticks)", "0", 0, 20, 1, 1, 1};

std::string StdText(const QString& text) { return text.toStdString(); }

// Day first and zero-padded, so 5 March 2024 gives "05/03/2024", in line with the display format
// of the date fields.
std::string DateText(year_month_day d) {
    return fmt::format("{:02}/{:02}/{:04}", static_cast<unsigned>(d.day()), static_cast<unsigned>(d.month()),
                       static_cast<int>(d.year()));
}

// The chrono day and month convert explicitly to unsigned, while QDate takes int, hence the two
// casts.
QDate ToQDate(year_month_day d) {
    return QDate(static_cast<int>(d.year()), static_cast<int>(static_cast<unsigned>(d.month())),
                 static_cast<int>(static_cast<unsigned>(d.day())));
}

// The inverse of ToQDate, used when the form is read back.
year_month_day FromQDate(const QDate& d) {
    return year{d.year()} / month{static_cast<unsigned>(d.month())} / day{static_cast<unsigned>(d.day())};
}

// The label is created without a parent; the layout it is added to gives it one, and with it an
// owner.
QLabel* Label(const QString& text, int pixelSize, bool muted, int weight = 400) {
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(static_cast<QFont::Weight>(weight));
    label->setFont(font);
    if (muted) label->setStyleSheet(QStringLiteral("color: #8b949e;"));
    return label;
}

QLabel* Heading(const QString& text) {
    auto* label = Label(text, 14, false, 600);
    label->setContentsMargins(0, 10, 0, 0);
    return label;
}

// The label's help text is the whole row's tooltip.
QWidget* Row(const QString& text, QWidget* control) {
    // Adding the label and the control to the grid makes the row their parent, so the row deletes
    // them. The text serves both as the visible label and as the argument that Explain gets for
    // the help.
    auto* row = new QWidget();
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    auto* label = Label(text, 12, false);
    label->setWordWrap(true);
    grid->addWidget(label, 0, 0, Qt::AlignVCenter);
    grid->addWidget(control, 0, 1);
    grid->setColumnStretch(0, 1);
    return autostrategies::StrategyHelp::Explain(row, text.toStdString());
}

// The integer part of a field's value (toward zero).
std::int32_t Whole(double value) { return static_cast<std::int32_t>(std::trunc(value)); }

}  // namespace

// A run in progress: its cancellation, shared with the run's thread.
struct ReplayWindow::RunState {
    // The thread holds a token taken from this source, and the token keeps the stop state alive
    // after run_ has been reset.
    std::stop_source Stop;
};

// The order matters here: the fields must be registered in numbers_ before Number() is asked for
// them, and the instrument box must exist before FollowInstrument reads it.
ReplayWindow::ReplayWindow(Inputs inputs, QWidget* parent)
    : QWidget(parent, Qt::Window), inputs_(std::move(inputs)),
      engine_(std::make_shared<core::replay::ReplayEngine>()) {
    // Qt deletes the window after it closes, which is why the callbacks further down hold a
    // QPointer instead of a plain this.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Replay de estrategias · Strong OB"));
    resize(DefaultWidth, DefaultHeight);
    setMinimumWidth(MinimumWidth);
    // rect() has to reflect the final size for the centring to be right, so this comes after
    // resize. Without a primary screen the position is left to the system.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // The name lets the style sheet select this window alone; a rule without the selector would
    // also paint the child widgets.
    setObjectName(QStringLiteral("ReplayWindow"));
    setStyleSheet(QStringLiteral("#ReplayWindow { background: #14171c; }"));

    // Left column: the fields over the buttons.
    folder_ = new QLineEdit(Q(TickTapeFolder::LoadFolder(inputs_.DataFolder)));
    folder_->setMinimumHeight(30);
    browse_ = new QPushButton(QStringLiteral("Elegir…"));
    ButtonIcons::WithIcon(browse_, Q(FolderIcon));
    const std::string symbol = inputs_.Instrument.empty() ? std::string("MES") : inputs_.Instrument;
    instrument_ = new QLineEdit(Q(symbol));
    instrument_->setFixedWidth(100);
    // The days the folder's tapes of the instrument hold; today without any.
    QDate first = QDate::currentDate(), last = first;
    // A folder that cannot be read must not keep the window from opening: the failure is logged
    // and both dates stay at today.
    try {
        const TickTapeFolder::Catalogue catalogue =
            TickTapeFolder::AvailableInstruments(TickTapeFolder::Resolve(StdText(folder_->text()), inputs_.DataFolder));
        // The catalogue maps a symbol to the first and last day of its tapes, and those become the
        // initial range. A symbol without tapes keeps today.
        if (const auto tape = catalogue.find(symbol); tape != catalogue.end()) {
            first = ToQDate(tape->second.First);
            last = ToQDate(tape->second.Last);
        }
    } catch (const std::exception&) {
        core::common::AppLog::Warning("Replay de estrategias: no se pudo leer la carpeta de ticks", std::current_exception());
    }
    from_ = new QDateEdit(first);
    to_ = new QDateEdit(last);
    for (QDateEdit* date : {from_, to_}) {
        date->setFixedWidth(130);
        date->setCalendarPopup(true);
        date->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    }
    timeframe_ = new QComboBox();
    timeframe_->setFixedWidth(130);
    for (const auto& t : Timeframes) timeframe_->addItem(QString::fromUtf8(t.Label));
    timeframe_->setCurrentIndex(DefaultTimeframe);
    schedule_ = new autostrategies::ScheduleEditor();

    auto* fields = new QWidget();
    auto* column = new QVBoxLayout(fields);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(8);
    // Creates the field, registers it under its label and appends its row to the column, so the
    // calls below also set the order on screen. An input that is never passed here cannot be found
    // by Number().
    const auto number = [&](const NumberInput& input) {
        auto* field = new NumberField(input.Pattern, input.Min, input.Max, input.Step, input.Default);
        numbers_.emplace_back(input.Label, field);
        column->addWidget(Row(QString::fromUtf8(input.Label), field));
    };
    column->addWidget(Heading(QStringLiteral("Datos")));
    column->addWidget(Label(QStringLiteral("Carpeta de ticks"), 12, true));
    column->addWidget(folder_);
    column->addWidget(browse_, 0, Qt::AlignRight);
    column->addWidget(Row(QStringLiteral("Instrumento"), instrument_));
    column->addWidget(Row(QStringLiteral("Desde"), from_));
    column->addWidget(Row(QStringLiteral("Hasta"), to_));
    column->addWidget(Row(QStringLiteral("Velas de"), timeframe_));
    column->addWidget(Heading(QStringLiteral("Estrategia")));
    for (const NumberInput* input : {&Contracts, &RiskReward, &MaxIdle}) number(*input);
    auto* schedule = new QWidget();
    auto* scheduleLayout = new QVBoxLayout(schedule);
    scheduleLayout->setContentsMargins(0, 0, 0, 0);
    scheduleLayout->setSpacing(4);
    scheduleLayout->addWidget(Label(QStringLiteral("Horario (Madrid)"), 12, false));
    scheduleLayout->addWidget(schedule_);
    column->addWidget(autostrategies::StrategyHelp::Explain(schedule, "Horario"));
    for (const NumberInput* input : {&MaxLive, &PerCandle, &DailyLoss}) number(*input);
    column->addWidget(Heading(QStringLiteral("Detección del Strong OB")));
    for (const NumberInput* input : {&MaxWick, &MaxPullback, &MinBody, &MinObSize}) number(*input);
    column->addWidget(Heading(QStringLiteral("Mercado y costes")));
    for (const NumberInput* input : {&TickSize, &PointValue, &Capital, &Margin, &Commission}) number(*input);
    column->addWidget(Heading(QStringLiteral("Ejecución simulada")));
    for (const NumberInput* input : {&EntryThrough, &TargetThrough, &StopSlippage}) number(*input);
    // The "first two" in this text are EntryThrough and TargetThrough, so the note depends on the
    // order of the list just above.
    auto* note = Label(QStringLiteral("0 en los dos primeros = el límite se ejecuta con solo tocarlo (optimista)."), 11, true);
    note->setWordWrap(true);
    column->addWidget(note);
    column->addStretch(1);

    auto* scroll = new QScrollArea();
    // The form takes the width of the viewport. With the horizontal bar switched off, a form
    // keeping its own width could be cut off with no way to scroll to the rest.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(fields);

    run_button_ = DialogKit::Action(QStringLiteral("Ejecutar"), Q(RunIcon), true, 130);
    export_ = DialogKit::Action(QStringLiteral("Exportar…"), Q(SaveIcon), false, 120);
    cancel_ = DialogKit::Action(QStringLiteral("Cancelar"), Q(CancelReplayIcon), false, 110);
    // Cancel is visible during a run only: Run shows it and RunEnded hides it again.
    cancel_->hide();
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    buttons->addWidget(run_button_);
    buttons->addWidget(export_);
    buttons->addWidget(cancel_);
    buttons->addStretch(1);

    auto* left = new QWidget();
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(scroll, 1);
    leftLayout->addLayout(buttons);

    // Right column: progress and status, then the results.
    progress_ = new QProgressBar();
    // QProgressBar takes integers, so the fraction of the run is scaled to thousandths.
    progress_->setRange(0, 1000);
    progress_->setFixedHeight(6);
    progress_->setTextVisible(false);
    progress_->hide();
    status_ = Label(Q(FirstStatus), 12, true);
    status_->setWordWrap(true);
    results_ = new ReplayResultsView();
    auto* right = new QWidget();
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(10);
    auto* top = new QVBoxLayout();
    top->setSpacing(4);
    top->addWidget(progress_);
    top->addWidget(status_);
    rightLayout->addLayout(top);
    rightLayout->addWidget(results_, 1);

    auto* body = new QWidget();
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(18, 18, 18, 18);
    grid->setHorizontalSpacing(18);
    // The left column keeps its width and column 1 takes all the stretch, so enlarging the window
    // benefits the results.
    left->setFixedWidth(360);
    grid->addWidget(left, 0, 0);
    grid->addWidget(right, 0, 1);
    grid->setColumnStretch(1, 1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(DialogKit::WithHero(body, Q(ReplayHeroIcon), QStringLiteral("Replay de estrategias"),
                                         QStringLiteral("Strong OB sobre los ticks grabados"), DialogKit::Teal));

    // A field the user types in keeps what was typed; the others follow the instrument.
    for (const NumberInput* input : {&TickSize, &PointValue}) {
        NumberField* field = Number(input->Label);
        // textEdited is emitted for the user's edits but not for setText, unlike textChanged, so
        // text set by code does not mark the field as edited.
        connect(field, &QLineEdit::textEdited, field, [field] { field->setProperty(EditedProperty, true); });
    }
    // The box got its first text before this connection existed, so the call on the next line is
    // needed to apply the initial instrument.
    connect(instrument_, &QLineEdit::textChanged, this, &ReplayWindow::FollowInstrument);
    FollowInstrument();

    connect(browse_, &QPushButton::clicked, this, &ReplayWindow::Browse);
    connect(run_button_, &QPushButton::clicked, this, &ReplayWindow::Run);
    connect(export_, &QPushButton::clicked, this, &ReplayWindow::Export);
    connect(cancel_, &QPushButton::clicked, this, &ReplayWindow::Cancel);
}

// Covers a window destroyed without a close event. The thread is not waited for; it holds its own
// reference to the engine.
ReplayWindow::~ReplayWindow() { Cancel(); }

// Compares the whole label and gives nullptr when none matches. The callers use the result
// unchecked, so they must pass the label of an input that the constructor has added.
NumberField* ReplayWindow::Number(std::string_view label) const {
    for (const auto& [name, field] : numbers_)
        if (name == label) return field;
    return nullptr;
}

// A picker supplied through the inputs takes precedence over the desktop one.
settings::FilePicker& ReplayWindow::Picker() const {
    return inputs_.Picker ? *inputs_.Picker : settings::FilePicker::Desktop();
}

// Borrows the preset's own wording and strips the spaces, so that the text fits in a file name; "1
// min" would become "1min".
std::string ReplayWindow::TimeframeName(std::int32_t seconds) {
    core::autostrategies::StrategyPreset preset;
    preset.TimeframeSeconds = seconds;
    std::string text = preset.TimeframeText();
    std::erase(text, ' ');
    return text;
}

// Takes the form as it stands and reports nothing; Run and Export each check what they depend on.
ReplaySettings ReplayWindow::ReadSettings() const {
    // A field without a value gives WhenEmpty, not Default: an emptied margin reads as 0 even
    // though the form opened with 2000.
    const auto value = [this](const NumberInput& input) { return Number(input.Label)->Value().value_or(input.WhenEmpty); };
    ReplaySettings s;
    s.TickFolder = TickTapeFolder::Resolve(StdText(folder_->text()), inputs_.DataFolder).string();
    // The catalogue is searched for exactly this text, so " mes " has to become "MES" first.
    s.Instrument = core::common::Text::ToUpperAscii(core::common::Text::Trim(StdText(instrument_->text())));
    s.From = FromQDate(from_->date());
    s.To = FromQDate(to_->date());
    const int tf = timeframe_->currentIndex();
    // currentIndex is -1 when nothing is selected; the first entry, 30 s, then stands in, since -1
    // would read outside the table.
    s.TimeframeSeconds = Timeframes[tf >= 0 ? tf : 0].Seconds;
    s.Strategy.Contracts = Whole(value(Contracts));
    s.Strategy.RiskReward = value(RiskReward);
    s.Strategy.MaxIdleCandles = Whole(value(MaxIdle));
    s.Strategy.Sessions = schedule_->Text();  // empty while the slots are not a schedule
    s.Strategy.MaxLiveOrders = Whole(value(MaxLive));
    s.Strategy.MaxNewOrdersPerCandle = Whole(value(PerCandle));
    s.Strategy.DailyLossLimit = value(DailyLoss);
    s.Ob.MaxWickPercent = value(MaxWick);
    s.Ob.MaxPullbackPercent = value(MaxPullback);
    s.Ob.MinBodyAtr = value(MinBody);
    s.Ob.MinObSizeTicks = Whole(value(MinObSize));
    s.TickSize = value(TickSize);
    s.PointValue = value(PointValue);
    s.StartingCapital = value(Capital);
    // The margin sits among the market fields on screen but belongs to the strategy settings, so
    // it is exported with them, unlike the capital and the commission.
    s.Strategy.MarginPerContract = value(Margin);
    s.CommissionPerSideUsd = value(Commission);
    s.EntryThroughTicks = Whole(value(EntryThrough));
    s.TargetThroughTicks = Whole(value(TargetThrough));
    s.StopSlippageTicks = Whole(value(StopSlippage));
    return s;
}

void ReplayWindow::SetStatus(const std::string& text) { status_->setText(Q(text)); }

void ReplayWindow::FollowInstrument() {
    const std::optional<core::market::Instrument> instrument = core::market::Instruments::Find(
        core::common::Text::ToUpperAscii(core::common::Text::Trim(StdText(instrument_->text()))));
    // This runs at every change of the text, so half-typed symbols are normal; an unknown one
    // leaves the previous values in place.
    if (!instrument) return;
    // A property that was never set reads as false, so untouched fields follow the instrument. The
    // mark is not cleared here, so a field the user has typed in keeps its value through later
    // changes of instrument.
    for (const auto& [input, value] : {std::pair(&TickSize, instrument->TickSize), std::pair(&PointValue, instrument->PointValue)})
        if (NumberField* field = Number(input->Label); !field->property(EditedProperty).toBool()) field->SetValue(value);
}

// Every check comes before the window changes state: a refused run just sets the status and
// returns, leaving run_ empty and the buttons as they were.
void ReplayWindow::Run() {
    // One run at a time; run_ stays set after Cancel until the thread has reported its end.
    if (run_) return;
    const ReplaySettings settings = ReadSettings();
    std::error_code ec;
    // The overload with an error code returns false on failure instead of throwing, so an
    // unreachable path ends in the same message as a missing one.
    if (settings.TickFolder.empty() || !fs::is_directory(settings.TickFolder, ec)) {
        SetStatus("No encuentro la carpeta de ticks. Elige la que contiene los archivos MES_yyyymmdd.bin.");
        return;
    }
    if (!core::autostrategies::SessionSchedule::TryParse(settings.Strategy.Sessions)) {
        SetStatus("Horario no válido: añade al menos un tramo y revisa que ninguno termine antes de empezar ni se "
                  "solape con otro.");
        return;
    }
    if (settings.To < settings.From) {
        SetStatus("La fecha final es anterior a la inicial.");
        return;
    }
    // The margin for one full order must fit in the capital. With 2000 per contract and 20000 of
    // capital, 10 contracts need exactly 20000 and pass, while 11 need 22000 and are refused. A
    // margin of 0 makes the product 0, which disables the check.
    const double margin = settings.Strategy.MarginPerContract * settings.Strategy.Contracts;
    if (margin > settings.StartingCapital) {
        using core::common::FormatNumber;
        using core::common::NumberCulture;
        SetStatus(fmt::format("El capital inicial ({} $) no cubre el margen de {} contrato(s) ({} $): no se colocaría "
                              "ninguna orden. Sube el capital, baja el margen por contrato o pon el margen a 0.",
                              FormatNumber(settings.StartingCapital, "N0", NumberCulture::Spanish),
                              settings.Strategy.Contracts, FormatNumber(margin, "N0", NumberCulture::Spanish)));
        return;
    }
    TickTapeFolder::Catalogue catalogue;
    try {
        catalogue = TickTapeFolder::AvailableInstruments(settings.TickFolder);
    } catch (const std::exception& e) {
        SetStatus(std::string("No se pudo ejecutar: ") + e.what());
        return;
    }
    const auto tape = catalogue.find(settings.Instrument);
    if (tape == catalogue.end()) {
        // An empty catalogue gets the general help on ticks; otherwise the message lists the
        // instruments that can be chosen, with their dates.
        if (catalogue.empty()) {
            SetStatus(TickTapeFolder::NoTicksHelp(settings.TickFolder));
        } else {
            std::string list;
            for (const auto& [symbol, span] : catalogue) {
                if (!list.empty()) list += ", ";
                list += fmt::format("{} ({} a {})", symbol, DateText(span.First), DateText(span.Last));
            }
            SetStatus(fmt::format("No hay ticks de {} en esa carpeta. Hay de: {}.", settings.Instrument, list));
        }
        return;
    }
    // Refuses ranges that do not touch the tapes at all; a partial overlap passes. With tapes from
    // 4 to 8 March, a range starting on the 8th is accepted and one starting on the 9th is not.
    if (settings.To < tape->second.First || tape->second.Last < settings.From) {
        SetStatus(fmt::format("No hay ticks de {} entre esas fechas. Hay del {} al {}.", settings.Instrument,
                              DateText(tape->second.First), DateText(tape->second.Last)));
        return;
    }
    // Stored after the checks, so a folder that lacks the requested ticks does not replace the
    // remembered one, which the constructor loads the next time.
    TickTapeFolder::SaveFolder(settings.TickFolder, inputs_.DataFolder);

    // From here until RunEnded the window counts as running, so every way the thread can end has
    // to lead there.
    run_ = std::make_shared<RunState>();
    // This also blocks the Enter key, since keyPressEvent looks at the button's state.
    run_button_->setEnabled(false);
    cancel_->show();
    progress_->setValue(0);
    progress_->show();

    // The run owns the engine with the window and reaches the window only through a guarded
    // pointer on the UI thread, so it may end after the window closed.
    const QPointer<ReplayWindow> self(this);
    // The application object is the target because it outlives the window, which may be deleted
    // while the thread is still posting. Queued work runs in the UI event loop in the order it was
    // posted, so the result comes after the progress the same thread sent before it.
    const auto post = [](auto work) { QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection); };
    // Called from the engine's side, so it touches no widget itself; the report is copied into the
    // queued work.
    const core::replay::ReplayProgressSink sink = [self, post](const core::replay::ReplayProgress& report) {
        post([self, report] {
            // Discards reports that arrive after the window was deleted or the run was closed by
            // RunEnded.
            if (!self || !self->run_) return;
            const double fraction = report.Fraction;
            self->status_->setText(Q(report.Message));
            // An optional hook; it is called after the message has been set and before the bar
            // moves.
            if (self->ProgressShown) self->ProgressShown(report);
            // Clamping keeps the value within the bar's range: 0.4567 gives 457, and 1.2 gives
            // 1000.
            self->progress_->setValue(static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * 1000)));
        });
    };
    // Everything is captured by value: edits to the form do not affect the running backtest, and
    // the shared engine stays alive without the window.
    std::thread([engine = engine_, settings, sink, token = run_->Stop.get_token(), self, post] {
        try {
            // Held by shared pointer so that the queued work can carry the result without copying
            // it.
            auto result = std::make_shared<const core::replay::ReplayResult>(engine->Run(settings, sink, token));
            post([self, result, settings] {
                if (!self) return;
                self->ShowResult(*result, settings);
                self->RunEnded();
            });
        } catch (const core::common::OperationCanceledError&) {
            // Cancellation has its own handler so that it is shown as a plain status and not with
            // the text for failures.
            post([self] {
                if (!self) return;
                self->SetStatus("Cancelado.");
                self->RunEnded();
            });
        } catch (const std::exception& e) {
            // The message is copied because the exception no longer exists when the queued work
            // runs.
            post([self, message = std::string(e.what())] {
                if (!self) return;
                self->SetStatus("No se pudo ejecutar: " + message);
                self->RunEnded();
            });
        }
    }).detach();
}

// The common end of success, cancellation and failure. It leaves the status text alone, because
// the caller has just set it, and clearing run_ is what permits the next run.
void ReplayWindow::RunEnded() {
    run_.reset();
    run_button_->setEnabled(true);
    cancel_->hide();
    progress_->hide();
}

// Just requests the stop; the buttons change once the thread notices and its queued work calls
// RunEnded. Calling it again, or with no run, has no further effect.
void ReplayWindow::Cancel() {
    if (run_) run_->Stop.request_stop();
}

// The settings are those the run started with, which may differ from what the form shows by now.
void ReplayWindow::ShowResult(const core::replay::ReplayResult& result, const ReplaySettings& settings) {
    SetStatus(ReplayResultsView::Summary(result));
    results_->Show(result, settings);
}

// Checks the schedule alone, since the folder, dates and capital are not part of the exported
// preset. It does not look at run_, so it also works during a run.
void ReplayWindow::Export() {
    const ReplaySettings settings = ReadSettings();
    if (!core::autostrategies::SessionSchedule::TryParse(settings.Strategy.Sessions)) {
        SetStatus("Horario no válido: añade al menos un tramo y revisa que ninguno termine antes de empezar ni se "
                  "solape con otro.");
        return;
    }
    settings::FileRequest request;
    request.Title = QStringLiteral("Exportar configuración de la estrategia");
    request.SuggestedName = Q("strongob-" + settings.Instrument + "-" + TimeframeName(settings.TimeframeSeconds) + ".json");
    request.DefaultExtension = QStringLiteral("json");
    request.Filter = QStringLiteral("Configuración de estrategia (*.json)");
    const QPointer<ReplayWindow> self(this);
    // The settings are captured by value, so the file holds what the form said when Export was
    // pressed, even if the choice of a file finishes later.
    Picker().ChooseSaveFile(this, request, [self, settings](std::optional<fs::path> path) {
        // No path means that no file was chosen; the status then stays as it was.
        if (!self || !path) return;
        core::autostrategies::StrategyPreset preset;
        preset.Instrument = settings.Instrument;
        preset.TimeframeSeconds = settings.TimeframeSeconds;
        preset.Settings = settings.Strategy;
        preset.Ob = settings.Ob;
        // Said once the file is written: a folder that does not answer holds nothing here.
        const std::string done = "Configuración exportada a " + path->string() +
                                 ". Impórtala desde los ajustes de la estrategia en el gráfico (velas de " +
                                 preset.TimeframeText() + ").";
        // Shown before the save is handed over, so that a late outcome replaces this text and not
        // the reverse.
        self->SetStatus("Exportando la configuración a " + path->string() + "…");
        core::common::BackgroundSaves::Save(
            *path, {}, "la configuración de la estrategia exportada", preset.ToJson(), nullptr,
            [self, done](const std::string& error) {
                // Widgets may be touched on the UI thread only, so the outcome is passed there
                // first; an empty error text means success.
                LaterOnUiThread([self, done, error] {
                    if (self) self->SetStatus(error.empty() ? done : "No se pudo exportar: " + error);
                });
            });
    });
}

void ReplayWindow::Browse() {
    const QPointer<ReplayWindow> self(this);
    Picker().ChooseFolder(this, QStringLiteral("Carpeta de ticks (MES_yyyymmdd.bin)"),
                          [self](std::optional<fs::path> path) {
                              // Changes the text alone: the dates keep their values, and the
                              // folder is checked and remembered when Run is pressed.
                              if (self && path) self->folder_->setText(Q(path->string()));
                          });
}

void ReplayWindow::keyPressEvent(QKeyEvent* event) {
    // Return is the main key and Enter the one on the keypad. While a run is on, the button is
    // disabled and the key goes to the base class instead.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && run_button_->isEnabled()) {
        Run();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ReplayWindow::closeEvent(QCloseEvent* event) {
    Cancel();  // closing does not wait for the run
    QWidget::closeEvent(event);
}

}  // namespace vc::app::replay
