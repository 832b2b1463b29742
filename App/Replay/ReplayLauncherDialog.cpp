/*
 * Lets the user pick a tape folder, an instrument, a range of days and two Madrid hours, and turns
 * them into a checked choice. The folder decides the rest: reading it fills the catalogue, the
 * catalogue fills the instrument list, and the chosen instrument sets the calendar's limits and
 * days. Open validates all of it and stores the result just before accepting. Export writes the
 * recorded ticks as tapes on a pool thread, posts its progress back to the UI thread and, when it
 * succeeds, has the folder read again.
 */
#include "App/Replay/ReplayLauncherDialog.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <boost/asio/post.hpp>
#include <fmt/format.h>

#include "App/Widgets/DateRangeCalendar.h"
#include "App/Dialogs/DialogKit.h"
#include "App/Utf8.h"
#include "Core/Common/AppLog.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Common/Text.h"
#include "Core/Common/WorkerPool.h"
#include "Core/Market/Instruments.h"
#include "Core/Replay/TickTape.h"
#include "Storage/TickExporter.h"
#include "Storage/TickStore.h"

namespace fs = std::filesystem;

namespace vc::app::replay {

namespace {

using namespace std::chrono;
using core::replay::TickTapeFolder;

constexpr const char* HeroIcon = "M8,2 A6,6 0 1 0 8,14 A6,6 0 1 0 8,2 Z M6.5,5.5 L10.5,8 L6.5,10.5 Z";
constexpr const char* CancelIcon = "M3.5,3.5 L12.5,12.5 M12.5,3.5 L3.5,12.5";
constexpr const char* OpenIcon = "M5,3 L12.5,8 L5,13 Z";
constexpr const char* DataIcon = "M2,4 H6.5 L8,5.5 H14 V13 H2 Z";
constexpr const char* ExportIcon = "M8,2.5 V10 M5,7 L8,10 L11,7 M3,13.5 H13";
constexpr const char* PeriodIcon = "M2.5,4 H13.5 V13.5 H2.5 Z M2.5,7 H13.5 M5.5,2 V5 M10.5,2 V5";
constexpr const char* HoursIcon = "M8,2 A6,6 0 1 0 8,14 A6,6 0 1 0 8,2 Z M8,5 V8.5 L10.5,10";

std::string S(const QString& text) { return text.toStdString(); }

// A wrapped message line that starts hidden, so it takes no room in a layout until there is
// something to say.
QLabel* Line(const char* colour) {
    auto* label = new QLabel();
    label->setWordWrap(true);
    label->setMaximumWidth(460);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(colour)));
    label->hide();
    return label;
}

// Day first, unlike Moment::ToString: 1 February 2025 is "01/02/2025" here and starts "02/01/2025"
// there.
std::string DayText(year_month_day d) {
    return fmt::format("{:02}/{:02}/{:04}", static_cast<unsigned>(d.day()), static_cast<unsigned>(d.month()),
                       static_cast<int>(d.year()));
}

}  // namespace

ReplayLauncherDialog::ReplayLauncherDialog(QWidget* parent, ReplayChartLauncher::Inputs inputs)
    : QDialog(parent), inputs_(std::move(inputs)) {
    setWindowTitle(QStringLiteral("Replay en el gráfico"));
    setModal(true);

    // Read through inputs_, since the parameter has already been moved from. The folder is the one
    // Open saved last, if any.
    folder_ = new QLineEdit(Q(TickTapeFolder::LoadFolder(inputs_.DataFolder)));
    folder_->setMinimumWidth(380);
    folder_->installEventFilter(this);
    export_ = DialogKit::Action(QStringLiteral("Exportar ticks grabados"), Q(ExportIcon), false, 112);
    // Push buttons in a QDialog are auto-default and would take over Enter when focused. With it
    // off here and on Cancel, Enter stays with the open button.
    export_->setAutoDefault(false);
    exportStatus_ = Line("#93a0b1");
    instruments_ = new QComboBox();
    instruments_->setMinimumWidth(140);
    calendar_ = new DateRangeCalendar(inputs_.Today);
    start_ = new QLineEdit(QStringLiteral("15:30"));
    end_ = new QLineEdit(QStringLiteral("22:00"));
    // Beside the buttons, where it shows whatever the page's scroll position.
    error_ = Line("#f85149");

    cancel_ = DialogKit::Action(QStringLiteral("Cancelar"), Q(CancelIcon), false, 112);
    cancel_->setAutoDefault(false);
    open_ = DialogKit::Action(QStringLiteral("Abrir replay"), Q(OpenIcon), true, 140);

    auto* exportRow = new QWidget();
    auto* exportLayout = new QVBoxLayout(exportRow);
    exportLayout->setContentsMargins(0, 0, 0, 0);
    exportLayout->addWidget(export_, 0, Qt::AlignLeft);

    QWidget* page = DialogKit::Page({
        DialogKit::Section(Q(DataIcon), QStringLiteral("Datos"), DialogKit::Teal,
                           {DialogKit::Field(QStringLiteral("Carpeta de ticks"), folder_), exportRow, exportStatus_,
                            DialogKit::Field(QStringLiteral("Instrumento"), instruments_)}),
        DialogKit::Section(Q(PeriodIcon), QStringLiteral("Periodo"), DialogKit::Teal, {calendar_}),
        DialogKit::Section(Q(HoursIcon), QStringLiteral("Horas (hora de Madrid)"), DialogKit::Teal,
                           {DialogKit::Columns({DialogKit::Field(QStringLiteral("Inicio del primer día"), start_),
                                                DialogKit::Field(QStringLiteral("Fin del último día"), end_)})}),
    });
    DialogKit::Frame(this, Q(HeroIcon), QStringLiteral("Replay en el gráfico"),
                     QStringLiteral("Reproduce la cinta de ticks entre dos momentos como si fuera mercado en vivo. Los "
                                    "días anteriores al inicio se cargan de golpe para que los indicadores tengan "
                                    "histórico."),
                     DialogKit::Teal, page, error_, {cancel_, open_});
    open_->setDefault(true);

    // Connected after the widgets exist: the handler touches the calendar and the error line as
    // well as the list.
    connect(instruments_, &QComboBox::currentIndexChanged, this, [this](int) { OnInstrumentChanged(); });
    connect(open_, &QPushButton::clicked, this, &ReplayLauncherDialog::Open);
    // result_ is set nowhere but in Open, right before accept, so closing the dialog by Escape or
    // its frame also yields no choice.
    connect(cancel_, &QPushButton::clicked, this, [this] {
        result_.reset();
        reject();
    });
    connect(export_, &QPushButton::clicked, this, &ReplayLauncherDialog::Export);

    setFixedWidth(Width);
    // Last, because it fills widgets built above and may show the no-ticks help. The width is
    // fixed first, as the height of wrapped text depends on it.
    ReloadInstruments();
    DialogKit::FitHeight(this);
}

// The folder is read when its box loses the focus, not at each key, so half-typed paths are not
// scanned. The event still goes on to the box.
bool ReplayLauncherDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == folder_ && event->type() == QEvent::FocusOut) ReloadInstruments();
    return QDialog::eventFilter(watched, event);
}

void ReplayLauncherDialog::ReloadInstruments() {
    const std::string folder = FolderPath();
    // Cleared before anything can fail: a missing or unreadable folder leaves an empty catalogue,
    // which OnInstrumentChanged answers with the help text.
    catalogue_.clear();
    // With the error code, a path that cannot be examined counts as no folder instead of throwing.
    std::error_code ec;
    if (fs::is_directory(folder, ec)) {
        try {
            catalogue_ = TickTapeFolder::AvailableInstruments(folder);
        } catch (...) {
            core::common::AppLog::Warning("Replay: no se pudo leer la carpeta de ticks", std::current_exception());
        }
    }
    const auto known = core::market::Instruments::All();
    // Clearing and refilling would fire the change signal midway, against a half-filled list. It
    // is blocked, and the handler is called once at the end, which also covers a reload that
    // leaves the same index selected.
    const QSignalBlocker block(instruments_);
    instruments_->clear();
    // Tapes of symbols the app does not know stay in the catalogue but are not offered.
    for (const auto& [symbol, span] : catalogue_)
        if (known->contains(symbol)) instruments_->addItem(Q(symbol));
    if (instruments_->count() > 0) {
        // findText gives -1 when MES is absent, and then the first instrument is taken. The
        // earlier selection is not restored after a reload.
        const int mes = instruments_->findText(QStringLiteral("MES"));
        instruments_->setCurrentIndex(mes >= 0 ? mes : 0);
    }
    OnInstrumentChanged();
}

void ReplayLauncherDialog::OnInstrumentChanged() {
    const std::string symbol = S(instruments_->currentText());
    const auto it = catalogue_.find(symbol);
    if (instruments_->currentIndex() < 0 || it == catalogue_.end()) {
        // Nothing to replay: no day can be picked, and the help says so before anyone asks.
        calendar_->DaysWithData = std::set<sys_days>{};
        // Without a first and last day Open refuses to go on, so no range of an earlier instrument
        // can slip through.
        calendar_->From.reset();
        calendar_->To.reset();
        calendar_->Render();
        if (catalogue_.empty()) ShowError(Q(TickTapeFolder::NoTicksHelp(S(folder_->text()))));
        return;
    }
    // A message about the previous folder or instrument no longer applies.
    error_->hide();
    const sys_days first{it->second.First}, last{it->second.Last};
    calendar_->MinDate = first;
    calendar_->MaxDate = last;
    // Only the days that have a tape: the gaps between them are struck through.
    std::set<sys_days> taped;
    // The days are gathered apart and moved in when complete, so a listing that fails halfway does
    // not leave some days looking untaped. On failure the set is removed altogether, which differs
    // from the empty set above, where no day can be picked.
    try {
        for (const year_month_day day : core::replay::TickTape::Discover(S(folder_->text()), symbol)) taped.insert(sys_days{day});
        calendar_->DaysWithData = std::move(taped);
    } catch (...) {
        core::common::AppLog::Warning("Replay: no se pudieron listar las cintas de " + symbol, std::current_exception());
        calendar_->DaysWithData.reset();
    }
    calendar_->BuildPresets();
    calendar_->Render();
    // Starts on a single day two weeks before the last one, but not before the first. A tape from
    // 1 to 31 March gives 17 March; one from 25 to 31 March gives the 25th.
    const sys_days day = std::max(last - days(14), first);
    calendar_->SetRange(day, day);
}

std::string ReplayLauncherDialog::FolderPath() const {
    return TickTapeFolder::Resolve(S(folder_->text()), inputs_.DataFolder).string();
}

void ReplayLauncherDialog::ShowError(const QString& text) {
    error_->setText(text);
    error_->show();
    // The new text may wrap to more lines than before, so the height is fitted again after it is
    // shown.
    DialogKit::FitHeight(this);
}

// The checks go from missing choices to hours, order and range. The first that fails shows its
// message and leaves the dialog open with nothing saved.
void ReplayLauncherDialog::Open() {
    const std::string symbol = S(instruments_->currentText());
    const auto tape = catalogue_.find(symbol);
    if (instruments_->currentIndex() < 0 || tape == catalogue_.end() || !calendar_->From || !calendar_->To) {
        ShowError(catalogue_.empty() ? Q(TickTapeFolder::NoTicksHelp(FolderPath()))
                                     : QStringLiteral("Falta elegir el instrumento y el día de inicio y el de fin."));
        return;
    }
    // The start hour belongs to the first day and the end hour to the last, so 22:00 to 02:00
    // needs a last day after the first.
    const auto start = ReplayChartLauncher::TryMadrid(*calendar_->From, S(start_->text()));
    const auto end = ReplayChartLauncher::TryMadrid(*calendar_->To, S(end_->text()));
    if (!start || !end) {
        ShowError(QStringLiteral("La hora tiene que ser del tipo 15:30 (hora de Madrid)."));
        return;
    }
    // Compared as instants, so differing offsets across a clock change are accounted for. Equal
    // moments are refused as well.
    if (end->Utc() <= start->Utc()) {
        ShowError(QStringLiteral("El fin tiene que ser posterior al inicio."));
        return;
    }
    // The start's UTC day is what counts: 00:30 on 10 March at +01:00 is 23:30 UTC on the 9th. The
    // end is not checked against the tape.
    const year_month_day startDay{floor<days>(start->Utc())};
    if (startDay < tape->second.First || startDay > tape->second.Last) {
        ShowError(Q(fmt::format("Esa fecha queda fuera de la cinta de {}: va del {} al {}.", symbol,
                                DayText(tape->second.First), DayText(tape->second.Last))));
        return;
    }
    const std::string folder = FolderPath();
    TickTapeFolder::SaveFolder(folder, inputs_.DataFolder);
    // Stored before accept, because accepting emits finished, whose handler reads Result().
    result_ = ReplayChartLauncher::Choice{folder, symbol, *start, *end};
    accept();
}

void ReplayLauncherDialog::Export() {
    std::shared_ptr<storage::TickStore> store;
    try {
        // No opener, an opener that throws and one that returns null all end in the same message
        // below.
        if (inputs_.TickStore) store = inputs_.TickStore();
    } catch (...) {
        core::common::AppLog::Warning("Replay: no se pudo abrir la base de ticks", std::current_exception());
    }
    if (!store) {
        exportStatus_->setText(QStringLiteral("No se pudo abrir la base de ticks grabados."));
        exportStatus_->show();
        return;
    }
    const QString folder = Q(FolderPath());
    if (folder.isEmpty()) {
        exportStatus_->setText(QStringLiteral("Indica primero la carpeta de ticks."));
        exportStatus_->show();
        return;
    }
    // Both buttons stay off until ExportFinished, so neither a second export nor a replay can be
    // started from them meanwhile.
    exporting_ = true;
    export_->setEnabled(false);
    open_->setEnabled(false);
    exportStatus_->show();

    // The export may end after the dialog closed: it reaches the dialog only through a guarded
    // pointer, on the UI thread.
    QPointer<ReplayLauncherDialog> self(this);
    // The job holds its own share of the store, which therefore outlives the dialog if need be.
    boost::asio::post(core::common::WorkerPool::Shared(), [self, store = std::move(store), folder] {
        // Queued on qApp, the work runs on the UI thread in posting order, so progress posted
        // before the end cannot overwrite the final text.
        const auto post = [](auto work) { QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection); };
        const auto sink = [self, post](const std::string& text) {
            post([self, text = Q(text)] {
                if (self) self->exportStatus_->setText(text);
            });
        };
        // Success and both kinds of failure each post ExportFinished. Without that the buttons
        // would stay disabled, and an exception would escape into the pool.
        try {
            const auto result = storage::TickExporter::Export(*store, S(folder), sink);
            post([self, result, folder] {
                if (self) self->ExportFinished(std::nullopt, result.Days, result.Trades, result.KeptExisting, folder);
            });
        } catch (const std::exception& e) {
            post([self, message = QString::fromUtf8(e.what()), folder] {
                if (self) self->ExportFinished(message, 0, 0, 0, folder);
            });
        } catch (...) {
            post([self, folder] {
                if (self) self->ExportFinished(QStringLiteral("error desconocido"), 0, 0, 0, folder);
            });
        }
    });
}

// An empty failure means success. Three days, 950 trades and two kept days read "Exportados 3 días
// (950 trades) a …" followed by "2 días ya existentes se han respetado."; zero days with none kept
// means there was nothing recorded to export.
void ReplayLauncherDialog::ExportFinished(std::optional<QString> failure, int days, long long trades, int kept,
                                          const QString& folder) {
    if (!failure) {
        if (days != 0 || kept != 0) {
            std::string text = fmt::format("Exportados {} días ({} trades) a {}.", days,
                                           core::common::FormatInteger(trades, "N0", core::common::NumberCulture::Spanish),
                                           S(folder));
            if (kept >= 1) text += fmt::format(" {} días ya existentes se han respetado.", kept);
            exportStatus_->setText(Q(text));
        } else {
            exportStatus_->setText(
                QStringLiteral("La app todavía no ha grabado ticks: se graban mientras está abierta y conectada al broker."));
        }
        // Brings the new tapes into the list and the calendar. It reads the folder box as it is
        // now, which may have been edited during the export.
        ReloadInstruments();
    } else {
        exportStatus_->setText(QStringLiteral("No se pudo exportar: ") + *failure);
    }
    exporting_ = false;
    export_->setEnabled(true);
    open_->setEnabled(true);
}

}  // namespace vc::app::replay
