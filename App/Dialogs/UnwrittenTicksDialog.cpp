/*
 * Builds a fixed-width window over the process-wide UnwrittenTicks and drives its outcomes: write
 * again, export or drop. Retry and ExportInto both go through Run, which marks the box busy, does
 * the work on the shared worker pool and queues the result to the UI thread, where a callback
 * updates the texts or ends the box. The box holds no trades itself; the subtitle's count and
 * reason are read afresh from UnwrittenTicks::Process(). Endings go through Finish, whose flag
 * makes closeEvent let a close through.
 */
#include "App/Dialogs/UnwrittenTicksDialog.h"

#include <exception>
#include <memory>

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <boost/asio/post.hpp>

#include "App/Dialogs/DialogKit.h"
#include "App/Settings/FilePicker.h"
#include "App/Utf8.h"
#include "Core/Common/Errors.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Common/WorkerPool.h"
#include "Storage/TickStore.h"
#include "Storage/UnwrittenTicks.h"

namespace vc::app {

namespace {

constexpr const char* RetryIcon = "M13,8 A5,5 0 1 1 11.5,4.5 M12,1.5 V4.8 H8.7";
constexpr int RefreshMs = 1000;

QString Count(std::size_t n) {
    return Q(core::common::FormatInteger(static_cast<long long>(n), "N0", core::common::NumberCulture::Spanish));
}

QString PathText(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// How many trades are kept and why.
QString KeptText() {
    const storage::UnwrittenTicks& unwritten = storage::UnwrittenTicks::Process();
    const std::string reason = unwritten.Reason();
    QString text = QStringLiteral("%1 ticks recibidos no se han podido grabar en «%2»")
                       .arg(Count(unwritten.Kept()), Q(storage::TickStore::FileName));
    // With no reason the colon is left out too, and the sentence ends after the file name.
    if (!reason.empty()) text += QStringLiteral(": ") + Q(reason);
    return text + QStringLiteral(".");
}

}  // namespace

UnwrittenTicksDialog::UnwrittenTicksDialog(std::filesystem::path besideData) : besideData_(std::move(besideData)) {
    setObjectName(QStringLiteral("unwrittenTicks"));
    setWindowTitle(QStringLiteral("Ticks sin grabar"));
    setFixedWidth(760);

    discard_ = DialogKit::Action(QStringLiteral("Descartar"), Q(DialogKit::CloseIcon), false, 120);
    DialogKit::MakeDangerous(discard_);
    exportTo_ = DialogKit::Action(QStringLiteral("Exportar en…"), Q(DialogKit::DownloadIcon), false, 140);
    exportBeside_ = DialogKit::Action(QStringLiteral("Exportar junto a los datos"), Q(DialogKit::DownloadIcon), false, 200);
    retry_ = DialogKit::Action(QStringLiteral("Reintentar"), QString::fromLatin1(RetryIcon), true, 140);
    leave_ = DialogKit::Action(QStringLiteral("Salir"), Q(DialogKit::CheckIcon), true, 140);
    // Shown only after a successful export; the refresh timer also reads its visibility as the
    // sign that the export is done.
    leave_->hide();
    retry_->setDefault(true);
    // Push buttons in a QDialog are auto-default, so one with the focus would take Enter. With
    // that off, Enter stays with the default button.
    for (QPushButton* b : {discard_, exportTo_, exportBeside_}) b->setAutoDefault(false);

    advice_ = new QLabel(
        QStringLiteral("Se pueden grabar en cuanto el disco vuelva a admitir escrituras: libera espacio y pulsa "
                       "«Reintentar». También puedes guardarlos en un fichero aparte, una base de datos SQLite con "
                       "la misma tabla «ticks», para incorporarlos después a «%1»; «Exportar junto a los datos» lo "
                       "deja en «%2». Solo se pierden si eliges «Descartar».")
            .arg(Q(storage::TickStore::FileName), PathText(besideData_)));
    advice_->setWordWrap(true);
    advice_->setStyleSheet(QStringLiteral("color: #93a0b1; background: transparent;"));
    status_ = new QLabel();
    status_->setObjectName(QStringLiteral("unwrittenStatus"));
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status_->setStyleSheet(QStringLiteral("color: #e8ecf1; background: transparent;"));
    status_->hide();
    QWidget* section =
        DialogKit::Section(Q(DialogKit::InfoIcon), QStringLiteral("Qué hacer con ellos"), DialogKit::Amber, {advice_, status_});

    DialogKit::Frame(this, Q(DialogKit::WarningIcon), QStringLiteral("Ticks sin grabar"), KeptText(), DialogKit::Amber,
                     section, nullptr, {discard_, exportTo_, exportBeside_, retry_, leave_});
    // The label is looked up by object name among the children after Frame has run. It is null if
    // there is no such child, so Refresh and ExportInto test it before writing to it.
    subtitle_ = findChild<QLabel*>(QStringLiteral("heroSubtitle"));

    connect(retry_, &QPushButton::clicked, this, [this] { Retry(); });
    connect(exportBeside_, &QPushButton::clicked, this, [this] { ExportInto(besideData_); });
    connect(exportTo_, &QPushButton::clicked, this, [this] {
        // The folder may arrive after the box is gone, hence the guarded pointer. An empty
        // optional means no folder was given, and nothing happens.
        const QPointer<UnwrittenTicksDialog> self(this);
        settings::FilePicker::Desktop().ChooseFolder(this, QStringLiteral("Carpeta para los ticks sin grabar"),
                                                     [self](std::optional<std::filesystem::path> folder) {
                                                         if (self && folder) self->ExportInto(*folder);
                                                     });
    });
    connect(discard_, &QPushButton::clicked, this, [this] { Discard(); });
    connect(leave_, &QPushButton::clicked, this, [this] { Finish(); });
    // Trades a recorder hands over late (its last write outlasted the wait) join the count.
    auto* refresh = new QTimer(this);
    connect(refresh, &QTimer::timeout, this, [this] {
        // While an action runs its own callback updates the texts, and after an export a refresh
        // would overwrite the subtitle that says where the trades went.
        if (!busy_ && !leave_->isVisible()) Refresh();
    });
    refresh->start(RefreshMs);
    FitToContent();
}

// isHidden reflects the label's own state, so the text is available even while the window itself
// is not on screen.
QString UnwrittenTicksDialog::Status() const { return status_->isHidden() ? QString() : status_->text(); }

void UnwrittenTicksDialog::Refresh() {
    const QString text = KeptText();
    // The timer calls this every second, so an unchanged text returns before the costlier refit.
    if (!subtitle_ || subtitle_->text() == text) return;
    subtitle_->setText(text);
    FitToContent();
}

void UnwrittenTicksDialog::ShowStatus(const QString& text) {
    status_->setText(text);
    status_->setVisible(!text.isEmpty());
    FitToContent();
}

void UnwrittenTicksDialog::FitToContent() { DialogKit::RefitWithWrappedTexts(this, subtitle_); }

// The status is used only when work starts. When it ends the argument is ignored, and the progress
// text stays until the callback replaces it or closes the box.
void UnwrittenTicksDialog::SetBusy(bool busy, const QString& status) {
    busy_ = busy;
    for (QPushButton* b : {retry_, exportBeside_, exportTo_, discard_}) b->setEnabled(!busy);
    if (busy) ShowStatus(status);
}

void UnwrittenTicksDialog::Run(const QString& status, std::function<void()> work,
                               std::function<void(const QString* error)> then) {
    // busy_ is read and written on the UI thread only, so this check is enough to keep a second
    // action from starting.
    if (busy_) return;
    SetBusy(true, status);
    // The answer reaches the box only through a guarded pointer, on the UI thread.
    const QPointer<UnwrittenTicksDialog> self(this);
    // The work runs off the UI thread and must not touch widgets; it passes results to the
    // callback through shared pointers. Whatever it throws becomes the error text, so nothing
    // escapes into the pool.
    boost::asio::post(core::common::WorkerPool::Shared(), [self, work = std::move(work), then = std::move(then)] {
        std::optional<QString> error;
        try {
            work();
        } catch (...) {
            error = Q(core::common::ExceptionMessage(std::current_exception()));
        }
        // The call is queued on qApp, not on the box, because the box may be destroyed while the
        // work runs.
        QMetaObject::invokeMethod(
            qApp,
            [self, error, then] {
                // The callbacks capture a plain `this`, so this check has to come before them. If
                // the box is gone the result is dropped, though the work itself has been done.
                if (!self) return;
                // The buttons are enabled again first, so after a failure the user can choose
                // again, while a callback that hides them or ends the box has the last word.
                self->SetBusy(false, {});
                then(error ? &*error : nullptr);
            },
            Qt::QueuedConnection);
    });
}

void UnwrittenTicksDialog::Retry() {
    // Shared by the worker, which sets it, and the callback, which is queued only afterwards and
    // so reads the final value. With 0 left and no error the box ends; with 120 left it stays and
    // names the 120.
    auto left = std::make_shared<std::size_t>(0);
    Run(
        QStringLiteral("Grabando…"), [left] { *left = storage::UnwrittenTicks::Process().WriteToStores(); },
        [this, left](const QString* error) {
            // Part of the trades may have been written, so the subtitle is brought up to date
            // before the outcome is judged.
            Refresh();
            if (!error && *left == 0) {
                Finish();
                return;
            }
            const std::string reason = storage::UnwrittenTicks::Process().Reason();
            ShowStatus(error ? QStringLiteral("No se pudieron grabar: %1.").arg(*error)
                             : QStringLiteral("Siguen sin poder grabarse %1 ticks: %2. Libera espacio y vuelve a "
                                              "intentarlo, o expórtalos.")
                                   .arg(Count(*left), Q(reason)));
        });
}

void UnwrittenTicksDialog::ExportInto(const std::filesystem::path& folder) {
    auto file = std::make_shared<std::filesystem::path>();
    // Read here and again on the worker just before the export, since the total can grow while the
    // job waits for a thread.
    auto count = std::make_shared<std::size_t>(storage::UnwrittenTicks::Process().Kept());
    Run(
        QStringLiteral("Exportando a «%1»…").arg(PathText(folder)),
        [file, count, folder] {
            *count = storage::UnwrittenTicks::Process().Kept();
            *file = storage::UnwrittenTicks::Process().Export(folder);
        },
        [this, file, count](const QString* error) {
            // After a failure the other choices remain on screen, so the user can try another
            // folder or write to the store again.
            if (error) {
                Refresh();
                ShowStatus(*error + QStringLiteral(". Los ticks siguen en memoria: prueba otra carpeta o reintenta."));
                return;
            }
            if (subtitle_)
                subtitle_->setText(QStringLiteral("Los %1 ticks sin grabar están a salvo en un fichero aparte.").arg(Count(*count)));
            advice_->hide();
            ShowStatus(QStringLiteral("Se han guardado en «%1», una base de datos SQLite con la tabla «ticks» de «%2».")
                           .arg(PathText(*file), Q(storage::TickStore::FileName)));
            // Once the file is written the earlier choices no longer apply. Only the leave button
            // remains, as default and with the focus, so Enter ends the box.
            for (QPushButton* b : {retry_, exportBeside_, exportTo_, discard_}) b->hide();
            leave_->show();
            leave_->setDefault(true);
            leave_->setFocus(Qt::OtherFocusReason);
        });
}

void UnwrittenTicksDialog::Discard() {
    // Keeps the trades from being dropped while a worker is still writing or exporting them.
    if (busy_) return;
    storage::UnwrittenTicks::Process().Discard();
    Finish();
}

// May also be called from outside while an action runs. That does not stop the work; its result is
// ignored if the box has been destroyed by then.
void UnwrittenTicksDialog::Finish() {
    finished_ = true;
    done(QDialog::Accepted);
}

// QDialog calls this for Escape; with an empty body the box stays open.
void UnwrittenTicksDialog::reject() {
    // Escape leaves the choice open.
}

void UnwrittenTicksDialog::closeEvent(QCloseEvent* event) {
    if (finished_) {
        // The base class calls reject() on a dialog that is still visible and ignores the event if
        // it stays so. This works because done() has already hidden the box.
        QDialog::closeEvent(event);
        return;
    }
    event->ignore();
}

}  // namespace vc::app
