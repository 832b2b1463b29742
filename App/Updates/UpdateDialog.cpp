/*
 * Shows a release's notes in a modal dialog and, on request, stages its installer on a detached
 * thread. Progress, success and failure come back through OnUiThread, which drops them once the
 * dialog is gone. The dialog installs nothing itself: it ends with a choice and, for Install, the
 * staged path, which the owner reads when finished is emitted. A failed copy keeps the dialog open
 * with its buttons enabled again, while closing it asks the worker to stop through cancel_.
 */
#include "App/Updates/UpdateDialog.h"

#include <algorithm>
#include <exception>
#include <thread>

#include <QCloseEvent>
#include <QEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include "App/Dialogs/DialogKit.h"
#include "App/Utf8.h"
#include "Core/Common/Errors.h"
#include "Core/Updates/IUpdateSource.h"
#include "Core/Updates/InstallerCopyException.h"

namespace vc::app::updates {

namespace {

// The bar counts in thousandths because QProgressBar takes int, while the byte counts are 64-bit
// and may exceed it.
constexpr int ProgressSteps = 1000;

// Runs `work` on the UI thread while `dialog` still exists.
template <class F>
void OnUiThread(const QPointer<UpdateDialog>& dialog, F work) {
    // The application object receives the call since the dialog may be deleted while the worker
    // runs; the work gets the dialog by reference only after the pointer has been tested on the UI
    // thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [dialog, work = std::move(work)]() mutable {
            if (dialog) work(*dialog);
        },
        Qt::QueuedConnection);
}

}  // namespace

UpdateDialog::UpdateDialog(core::updates::UpdateManifest manifest, const std::string& runningVersion,
                           std::shared_ptr<core::updates::IUpdateSource> source, std::filesystem::path stagingFolder,
                           const QString& realExposure, QWidget* owner)
    : QDialog(owner), manifest_(std::move(manifest)), source_(std::move(source)), stagingFolder_(std::move(stagingFolder)) {
    setWindowTitle(QStringLiteral("Actualización disponible"));
    setModal(true);

    auto* notes = new QPlainTextEdit(Q(manifest_.Notes));
    notes->setReadOnly(true);
    notes->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    notes->setFixedHeight(240);
    notes->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; }")
                             .arg(QString::fromUtf8(DialogKit::WindowBackground.data()),
                                  QString::fromUtf8(DialogKit::StrongText.data()), QString::fromUtf8(DialogKit::Border.data())));
    status_ = new QLabel;
    status_->setWordWrap(true);
    status_->setStyleSheet(QStringLiteral("color: #f2cc60;"));
    status_->hide();
    progress_ = new QProgressBar;
    progress_->setRange(0, ProgressSteps);
    progress_->setTextVisible(false);
    progress_->hide();

    skip_ = DialogKit::Action(QStringLiteral("Omitir esta versión"), QString(), false, 160);
    later_ = DialogKit::Action(QStringLiteral("Más tarde"), QString(), false, 110);
    install_ = DialogKit::Action(QStringLiteral("Instalar ahora"), QString::fromUtf8(DialogKit::DownloadIcon.data()), true, 140);

    const QColor accent = DialogKit::ColorOf("#3fb950");
    QWidget* page = DialogKit::Page({DialogKit::Section(QString::fromUtf8(DialogKit::InfoIcon.data()), QStringLiteral("Novedades"),
                                                        accent, {notes}),
                                     status_, progress_});
    DialogKit::Frame(this, QString::fromUtf8(DialogKit::DownloadIcon.data()),
                     QStringLiteral("Versión %1 disponible").arg(Q(manifest_.Version)),
                     QStringLiteral("Tienes instalada la %1.").arg(Q(runningVersion)), accent, page, skip_,
                     {later_, install_});
    setFixedWidth(Width);
    if (!realExposure.isEmpty()) {
        // Fixed for the life of this dialog: the exposure is not read again here, so the user must
        // close the dialog and check anew.
        exposed_ = true;
        install_->setEnabled(false);
        ShowStatus(QStringLiteral("No se puede instalar ahora: %1. Ciérralo y vuelve a buscar actualizaciones.").arg(realExposure));
    }
    DialogKit::FitHeight(this);
    connect(later_, &QPushButton::clicked, this, [this] { CloseWith(UpdateChoice::Later); });
    connect(skip_, &QPushButton::clicked, this, [this] { CloseWith(UpdateChoice::Skip); });
    connect(install_, &QPushButton::clicked, this, [this] { CopyAndFinishAsync(); });
    if (owner) {
        // Comes after the width and height are settled, because the offset uses both. A 500 by 400
        // dialog over a centre at (800, 500) goes to (550, 300).
        const QPoint centre = owner->geometry().center();
        move(centre - QPoint(width() / 2, height() / 2));
    }
}

// Covers deletion that bypasses done, as when the owner window is destroyed with its children. The
// worker's token stays usable after the dialog is gone.
UpdateDialog::~UpdateDialog() { cancel_.request_stop(); }

void UpdateDialog::SetButtonsEnabled(bool enabled) {
    skip_->setEnabled(enabled);
    later_->setEnabled(enabled);
    // Exposure outranks the request, so enabling the buttons after a failed copy cannot unlock
    // installing.
    install_->setEnabled(enabled && !exposed_);
}

void UpdateDialog::ShowStatus(const QString& text) {
    status_->setText(text);
    status_->show();
    DialogKit::FitHeight(this);
}

void UpdateDialog::CloseWith(UpdateChoice choice) {
    // Stored before done, which emits finished; the handler there reads the choice.
    choice_ = choice;
    done(static_cast<int>(choice));
}

// Disabling the buttons first keeps a second copy from starting. Escape and the title bar still
// work and are the way to cancel. The thread takes copies of the source, manifest, folder and stop
// token, so it does not touch the dialog's members from outside the UI thread.
void UpdateDialog::CopyAndFinishAsync() {
    SetButtonsEnabled(false);
    ShowStatus(QStringLiteral("Copiando el instalador…"));
    progress_->setValue(0);
    progress_->show();
    DialogKit::FitHeight(this);
    const QPointer<UpdateDialog> self(this);
    std::thread([self, source = source_, manifest = manifest_, folder = stagingFolder_, stop = cancel_.get_token()] {
        // Called on the worker, so each report is queued to the UI thread instead of setting the
        // bar directly.
        const auto progress = [self](std::int64_t done, std::int64_t total) {
            OnUiThread(self, [done, total](UpdateDialog& d) {
                // A total of 0 counts as complete and avoids a division by zero. For example,
                // 1572864 of 6291456 bytes is 0.25, which sets the bar to 250.
                const double fraction = total == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total);
                d.progress_->setValue(static_cast<int>(fraction * ProgressSteps));
            });
        };
        try {
            std::filesystem::path staged = source->StageInstaller(manifest, folder, progress, stop);
            OnUiThread(self, [staged = std::move(staged)](UpdateDialog& d) {
                // The path must be in place before CloseWith, since the finished handler installs
                // only when it finds one.
                d.staged_ = staged;
                d.CloseWith(UpdateChoice::Install);
            });
        } catch (const core::common::OperationCanceledError&) {
            // The dialog is closing.
        } catch (const core::updates::InstallerCopyException& e) {
            // The text is copied because the exception is gone by the time the queued work runs.
            OnUiThread(self, [message = std::string(e.what())](UpdateDialog& d) {
                d.ShowStatus(Q(message));
                d.progress_->hide();
                // ShowStatus fitted the height with the bar still visible, so it is fitted again
                // now that the bar is hidden.
                DialogKit::FitHeight(&d);
                d.SetButtonsEnabled(true);
            });
        } catch (const std::exception& e) {
            // The staging folder could not be made: shown like a copy failure, so the user may retry.
            OnUiThread(self, [message = std::string(e.what())](UpdateDialog& d) {
                d.ShowStatus(Q(message));
                d.progress_->hide();
                DialogKit::FitHeight(&d);
                d.SetButtonsEnabled(true);
            });
        }
    }).detach();
}

void UpdateDialog::closeEvent(QCloseEvent* event) {
    QDialog::closeEvent(event);
    // Repeating the request after done has made it has no further effect.
    cancel_.request_stop();
}

void UpdateDialog::done(int result) {
    // Every way out (Escape and the title bar end as Later) stops a staging under way.
    cancel_.request_stop();
    // Runs after the stop request, so finished handlers find the worker already told to stop.
    // After a successful copy the staging has ended and the request changes nothing.
    QDialog::done(result);
}

}  // namespace vc::app::updates
