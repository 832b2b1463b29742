/*
 * Offers to move ticks from export files into the tick store and shows how that went. The
 * constructor builds the page from the files found; BringIn then imports them one after another on
 * the shared worker pool. The worker touches no widget: it fills a shared outcome and queues a
 * call to the UI thread, which either switches the box to its final state or lists the files that
 * remain for another try. Ending the dialog requests a stop, which the worker checks before each
 * file and passes into the import.
 */
#include "App/Dialogs/TickExportsDialog.h"

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <boost/asio/post.hpp>

#include "App/Dialogs/DialogKit.h"
#include "App/Utf8.h"
#include "Core/Common/AppLog.h"
#include "Core/Common/Errors.h"
#include "Core/Common/LocalTime.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Common/WorkerPool.h"
#include "Storage/TickStore.h"

namespace vc::app {

namespace {


QString TradeCount(std::size_t n) {
    return Q(core::common::FormatInteger(static_cast<long long>(n), "N0", core::common::NumberCulture::Spanish));
}

QString Quoted(const std::filesystem::path& path) { return QStringLiteral("«%1»").arg(QString::fromStdString(path.string())); }

std::size_t TradesIn(const storage::TickExports::Found& found) {
    std::size_t count = 0;
    for (const storage::TickExports::Export& e : found.Exports) count += e.Count;
    return count;
}

// Used for the first display and again after a partial import, so it has to fit whatever is left.
// No readable export means that unreadable files are all there is to report.
QString Subtitle(const storage::TickExports::Found& found) {
    const std::size_t files = found.Exports.size();
    if (files == 0)
        return QStringLiteral("Hay ficheros de ticks exportados que no se pueden leer.");
    return QStringLiteral("%1 ticks de un cierre anterior no están en «%2»: están a salvo en %3.")
        .arg(TradeCount(TradesIn(found)), Q(storage::TickStore::FileName),
             files == 1 ? QStringLiteral("un fichero aparte") : QStringLiteral("%1 ficheros aparte").arg(files));
}

// One line per file: where, how many of which symbols, when; then those that cannot be read.
QString ListText(const storage::TickExports::Found& found) {
    QString text;
    for (const storage::TickExports::Export& e : found.Exports) {
        QString symbols;
        for (const std::string& symbol : e.Symbols) symbols += (symbols.isEmpty() ? "" : ", ") + Q(symbol);
        // The arguments go into one arg call because it replaces all markers in a single pass.
        // With chained calls, a file name containing "%3" would be taken for a marker itself. The
        // same holds for the unreadable files below.
        text += QStringLiteral("%1• %2: %3 ticks de %4, exportados el %5 a las %6.")
                    .arg(text.isEmpty() ? "" : "\n", Quoted(e.File), TradeCount(e.Count), symbols,
                         Q(core::common::FormatLocalTime(e.Written, core::common::LocalTimeFormat::DayMonthYear)),
                         Q(core::common::FormatLocalTime(e.Written, core::common::LocalTimeFormat::HourMinute)));
    }
    for (const storage::TickExports::Unreadable& u : found.Damaged)
        text += QStringLiteral("%1• %2: no se puede leer (%3); se deja donde está.")
                    .arg(text.isEmpty() ? "" : "\n", Quoted(u.File), Q(u.Reason));
    return text;
}

// The text can be selected so that paths and error messages can be copied. A wrapped label does
// not ask for its height at the dialog's width by itself, so a change of text has to be followed
// by FitToContent.
QLabel* WrappedLabel(const QString& text, std::string_view color) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(Q(color)));
    return label;
}

}  // namespace

TickExportsDialog::TickExportsDialog(storage::TickExports::Found found,
                                     std::function<std::shared_ptr<storage::TickStore>()> store, QWidget* parent)
    : QDialog(parent), found_(std::move(found)), store_(std::move(store)) {
    setObjectName(QStringLiteral("tickExports"));
    setWindowTitle(QStringLiteral("Ticks sin incorporar"));
    setFixedWidth(760);
    // The rest of the application stays usable while the box is open and the import runs.
    setModal(false);

    leave_ = DialogKit::Action(QStringLiteral("Dejarlos"), Q(DialogKit::CloseIcon), false, 120);
    bringIn_ = DialogKit::Action(QStringLiteral("Incorporar a «%1»").arg(Q(storage::TickStore::FileName)),
                                 Q(DialogKit::DownloadIcon), true, 220);
    close_ = DialogKit::Action(QStringLiteral("Cerrar"), Q(DialogKit::CheckIcon), true, 120);
    // Hidden explicitly, so it stays out of sight when the dialog is shown, yet it already has its
    // place in the button bar. BringIn shows it once no export is left to offer.
    close_->hide();
    leave_->setAutoDefault(false);
    bringIn_->setDefault(true);
    // With nothing readable there is nothing to import, so leaving becomes the default action.
    if (found_.Exports.empty()) {
        bringIn_->hide();
        leave_->setDefault(true);
    }

    list_ = WrappedLabel(ListText(found_), DialogKit::StrongText);
    list_->setObjectName(QStringLiteral("tickExportsList"));
    advice_ = WrappedLabel(
        QStringLiteral("Al incorporarlos se añaden a los ticks grabados, cada trade una sola vez, y cada fichero se "
                       "borra en cuanto sus ticks están dentro; los gráficos abiertos los muestran al recargar sus "
                       "velas. «Dejarlos» no toca nada: se vuelven a ofrecer en el próximo arranque."),
        DialogKit::SecondaryText);
    if (found_.Exports.empty())
        advice_->setText(QStringLiteral("Revisa o borra esos ficheros: no se vuelven a tocar."));
    status_ = WrappedLabel({}, DialogKit::StrongText);
    status_->setObjectName(QStringLiteral("tickExportsStatus"));
    status_->hide();
    QWidget* section = DialogKit::Section(Q(DialogKit::InfoIcon), QStringLiteral("Ficheros exportados"), DialogKit::Amber,
                                          {list_, advice_, status_});
    DialogKit::Frame(this, Q(DialogKit::DownloadIcon), QStringLiteral("Ticks sin incorporar"), Subtitle(found_),
                     DialogKit::Amber, section, nullptr, {leave_, bringIn_, close_});
    // The label exists only after Frame has built the header. The pointer may be null, so later
    // uses test it first.
    subtitle_ = findChild<QLabel*>(QStringLiteral("heroSubtitle"));

    connect(bringIn_, &QPushButton::clicked, this, [this] { BringIn(); });
    connect(leave_, &QPushButton::clicked, this, [this] { accept(); });
    connect(close_, &QPushButton::clicked, this, [this] { accept(); });
    FitToContent();
}

// Asks whether the label itself was hidden, not whether it is on screen, so the text is also
// returned while the dialog is not shown.
QString TickExportsDialog::Status() const { return status_->isHidden() ? QString() : status_->text(); }

// Accepting, rejecting and closing the window all come through here, so a running import is told
// to stop whichever way the box ends. The call does not wait for the worker.
void TickExportsDialog::done(int result) {
    stop_.request_stop();
    QDialog::done(result);
}

// Empty text removes the label from the layout. The height is fitted afterwards because it depends
// on the new text and on what is visible.
void TickExportsDialog::ShowStatus(const QString& text) {
    status_->setText(text);
    status_->setVisible(!text.isEmpty());
    FitToContent();
}

void TickExportsDialog::FitToContent() { DialogKit::RefitWithWrappedTexts(this, subtitle_); }

// Runs on the UI thread, which alone reads and writes the busy flag. The flag stays set until the
// queued result arrives, so a second call in between does nothing.
void TickExportsDialog::BringIn() {
    if (busy_) return;
    busy_ = true;
    bringIn_->setEnabled(false);
    leave_->setEnabled(false);
    ShowStatus(QStringLiteral("Incorporando a «%1»…").arg(Q(storage::TickStore::FileName)));
    struct Outcome {
        std::size_t Added = 0;
        std::size_t LeftOut = 0;
        std::vector<std::string> LeftOutRows;
        std::size_t NotYet = 0;
        storage::TickExports::Found Left;  // what is still outside the store
        QString Errors;
    };
    // Shared by the worker and the queued call. No lock is needed: the worker has finished writing
    // before it queues the call that reads it.
    auto outcome = std::make_shared<Outcome>();
    // The dialog may be destroyed while the import runs. The worker just carries this pointer
    // along, and it is tested on the UI thread, where the widget lives.
    const QPointer<TickExportsDialog> self(this);
    // The list of files, the store function and the stop token are copied into the task, so it
    // never reads members of a dialog that may be gone.
    boost::asio::post(core::common::WorkerPool::Shared(), [self, outcome, exports = found_.Exports, store = store_,
                                                           stop = stop_.get_token()] {
        // A failure to open the store is not reported here. The pointer stays null, and the loop
        // turns that into an error for each file, so that every one remains listed.
        std::shared_ptr<storage::TickStore> target;
        try {
            target = store();
        } catch (...) {
        }
        // The box went (the exit): what is in stays, the files for the next start.
        const auto interrupted = [](const storage::TickExports::Export& e, std::size_t added) {
            core::common::AppLog::Warning(fmt::format(
                "Ticks sin grabar: la incorporación desde \"{}\" se interrumpe al cerrar, con {} ticks nuevos dentro; "
                "el fichero se queda para el próximo arranque",
                e.File.string(), added));
        };
        for (const storage::TickExports::Export& e : exports) {
            if (stop.stop_requested()) {
                interrupted(e, 0);
                break;
            }
            // The try block covers a single file, so a failure is recorded and the next file still
            // gets its turn.
            try {
                if (!target)
                    throw core::common::Error(std::string("no se pudo abrir «") + std::string(storage::TickStore::FileName) + "»");
                const storage::TickStore::Imported imported = storage::TickExports::BringIn(e.File, *target, stop);
                // A stop in the middle of a file ends the whole loop, and the files after it are
                // not touched.
                if (imported.Stopped) {
                    interrupted(e, imported.Added);
                    break;
                }
                outcome->Added += imported.Added;
                outcome->NotYet += imported.NotYet;
                outcome->LeftOut += imported.LeftOut;
                // The rows quoted are capped across all files together, while the count above
                // takes in every rejected row.
                for (const std::string& row : imported.LeftOutRows)
                    if (outcome->LeftOutRows.size() < storage::TickStore::Imported::RowsNamed)
                        outcome->LeftOutRows.push_back(row);
                if (imported.LeftOut > 0)
                    core::common::AppLog::Warning(fmt::format(
                        "Ticks sin grabar: {} filas de \"{}\" no pasan las comprobaciones de un tick en directo y se "
                        "dejan fuera",
                        imported.LeftOut, e.File.string()));
                if (imported.NotYet > 0) {
                    core::common::AppLog::Warning(fmt::format(
                        "Ticks sin grabar: {} ticks de \"{}\" tienen una hora por delante del reloj del ordenador y "
                        "se quedan en el fichero hasta que llegue",
                        imported.NotYet, e.File.string()));
                    // The file still holds ticks, so it goes back on the list to be offered again,
                    // even though others from it may have been added. Skipping the rest of the
                    // loop body avoids logging it as fully imported.
                    outcome->Left.Exports.push_back(e);
                    continue;
                }
                core::common::AppLog::Info("Ticks sin grabar: incorporados desde \"" + e.File.string() + "\"");
            } catch (...) {
                const std::string why = core::common::ExceptionMessage(std::current_exception());
                core::common::AppLog::Error("No se pudieron incorporar los ticks de \"" + e.File.string() + "\"",
                                            std::current_exception());
                // A file that no longer exists is not offered again, though its error is still
                // shown. The overload with an error code is used because a throw inside this
                // handler would escape the task.
                if (std::error_code ec; std::filesystem::exists(e.File, ec)) outcome->Left.Exports.push_back(e);
                outcome->Errors += QStringLiteral("%1No se pudo incorporar %2: %3.")
                                       .arg(outcome->Errors.isEmpty() ? "" : "\n", Quoted(e.File), Q(why));
            }
        }
        // Queued on the application object because widgets may only be touched on the UI thread
        // and the dialog might not exist any more to receive the call.
        QMetaObject::invokeMethod(
            qApp,
            [self, outcome] {
                if (!self) return;
                TickExportsDialog& box = *self;
                box.busy_ = false;
                QString added = QStringLiteral("Se incorporaron a «%1» %2 ticks nuevos.")
                                    .arg(Q(storage::TickStore::FileName), TradeCount(outcome->Added));
                if (outcome->LeftOut > 0) {
                    QStringList rows;
                    for (const std::string& row : outcome->LeftOutRows) rows << Q(row);
                    // The ellipsis tells the reader that more rows were rejected than are quoted,
                    // for example 40 counted with 10 named.
                    if (outcome->LeftOut > outcome->LeftOutRows.size()) rows << QStringLiteral("…");
                    added += QStringLiteral(" Se dejaron fuera %1 filas que no son ticks válidos (sin símbolo, o con "
                                            "hora, precio o tamaño imposibles): %2.")
                                 .arg(TradeCount(outcome->LeftOut), rows.join(QStringLiteral("; ")));
                }
                // No file is left to retry, so the list and both choices give way to the close
                // button. Errors can still be present here, for a file that failed and is gone,
                // and they are appended to the status.
                if (outcome->Left.Exports.empty()) {
                    if (box.subtitle_)
                        box.subtitle_->setText(QStringLiteral("Los ticks del cierre anterior están en «%1».")
                                                   .arg(Q(storage::TickStore::FileName)));
                    // Hidden before the status is shown, because ShowStatus fits the height to the
                    // blocks visible at that moment.
                    box.advice_->hide();
                    box.list_->hide();
                    box.ShowStatus(added + QStringLiteral(" Los gráficos abiertos los muestran al recargar sus velas.") +
                                   (outcome->Errors.isEmpty() ? QString() : "\n" + outcome->Errors));
                    box.bringIn_->hide();
                    box.leave_->hide();
                    box.close_->show();
                    box.close_->setDefault(true);
                    box.close_->setFocus(Qt::OtherFocusReason);
                    return;
                }
                // The worker was given the readable exports alone, so the unreadable ones are
                // carried over before the old list is overwritten. The next click then works on
                // the remainder: of three files with one failed, just that one is tried again.
                outcome->Left.Damaged = box.found_.Damaged;
                box.found_ = std::move(outcome->Left);
                box.list_->setText(ListText(box.found_));
                if (box.subtitle_) box.subtitle_->setText(Subtitle(box.found_));
                box.bringIn_->setEnabled(true);
                box.leave_->setEnabled(true);
                // When nothing was added and nothing is waiting for its hour, the sentence about
                // new ticks is dropped and the status consists of the errors.
                QString status = outcome->Added > 0 || outcome->NotYet > 0 ? added : QString();
                if (outcome->NotYet > 0)
                    status += QStringLiteral(" %1 ticks tienen una hora más de tres minutos por delante del reloj del "
                                             "ordenador: se quedan en su fichero hasta que llegue su hora y se vuelven "
                                             "a ofrecer en el próximo arranque.")
                                  .arg(TradeCount(outcome->NotYet));
                if (!outcome->Errors.isEmpty())
                    status += (status.isEmpty() ? "" : "\n") + outcome->Errors +
                              QStringLiteral("\nLos ficheros que no se pudieron incorporar siguen donde estaban.");
                box.ShowStatus(status);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace vc::app
