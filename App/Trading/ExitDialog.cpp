/*
 * Asks how to leave the program and reports one of three choices through a callback, without
 * blocking the caller. AskAsync builds and opens the dialog; buttons and Escape all go through
 * Choose, which stores the choice before closing, and the finished signal then hands it on.
 * Meanwhile a timer reads the process-wide count of unwritten ticks and shows, updates or hides a
 * warning section, refitting the height.
 */
#include "App/Trading/ExitDialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "App/Dialogs/DialogKit.h"
#include "App/Utf8.h"
#include "Core/Common/NumberFormat.h"
#include "Storage/TickStore.h"
#include "Storage/UnwrittenTicks.h"

namespace vc::app::trading {

namespace {
// Comes to 80, so at the fixed width of 600 the text wraps at 520 pixels. It has to follow any
// change of those margins.
constexpr int TextInset = 2 * 24 + 2 * 16;  // the dialog kit's body and section side margins
}  // namespace

ExitDialog::ExitDialog(QWidget* parent, const QString& message, bool danger) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Cerrar VeltranoCharts"));
    setFixedWidth(600);

    cancel_ = DialogKit::Action(QStringLiteral("Cancelar"), Q(DialogKit::CloseIcon), false, 120);
    cancel_->setObjectName(QStringLiteral("exitCancel"));
    exit_ = DialogKit::Action(QStringLiteral("Salir sin guardar"), QString::fromLatin1(ExitIcon), false, 170);
    exit_->setObjectName(QStringLiteral("exitWithoutSaving"));
    if (danger) DialogKit::MakeDangerous(exit_);
    save_ = DialogKit::Action(QStringLiteral("Guardar y salir"), QString::fromLatin1(SaveIcon), true, 170);
    save_->setObjectName(QStringLiteral("saveAndExit"));
    // Enter means saving. Buttons in a dialog are auto-default unless told otherwise, and a
    // focused one would take Enter over, so the other two have it switched off below.
    save_->setDefault(true);
    cancel_->setAutoDefault(false);
    exit_->setAutoDefault(false);

    auto* text = new QLabel(QStringLiteral("Guardar y salir recuerda las ventanas abiertas, su disposición y el zoom "
                                           "de cada gráfico para la próxima vez."));
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color: #93a0b1; background: transparent;"));
    QWidget* section = DialogKit::Section(Q(DialogKit::InfoIcon), QStringLiteral("Qué se guarda"), DialogKit::Blue, {text});

    unwritten_ = new QLabel();
    unwritten_->setObjectName(QStringLiteral("exitUnwrittenTicks"));
    unwritten_->setWordWrap(true);
    unwritten_->setStyleSheet(QStringLiteral("color: #e8ecf1; background: transparent;"));
    // Built even when nothing is waiting, because ticks may start to pile up while the dialog is
    // open; ShowUnwrittenTicks decides whether it is seen.
    unwrittenSection_ = DialogKit::Section(Q(DialogKit::WarningIcon), QStringLiteral("Ticks sin grabar"),
                                           DialogKit::Amber, {unwritten_});

    DialogKit::Frame(this, danger ? Q(DialogKit::WarningIcon) : QString::fromLatin1(ExitIcon),
                     QStringLiteral("Cerrar VeltranoCharts"), message, danger ? DialogKit::Red : DialogKit::Amber,
                     DialogKit::Page({section, unwrittenSection_}), nullptr, {cancel_, exit_, save_});

    connect(cancel_, &QPushButton::clicked, this, [this] { Choose(ExitChoice::Cancel); });
    connect(exit_, &QPushButton::clicked, this, [this] { Choose(ExitChoice::ExitWithoutSaving); });
    connect(save_, &QPushButton::clicked, this, [this] { Choose(ExitChoice::SaveAndExit); });
    // The count follows the recorders while the dialog is open.
    auto* refresh = new QTimer(this);
    connect(refresh, &QTimer::timeout, this, [this] { ShowUnwrittenTicks(); });
    refresh->start(UnwrittenRefreshMs);
    // Runs after the frame is built, since it measures the finished layout, and without waiting
    // for the first timeout.
    ShowUnwrittenTicks(true);
}

// The first call always goes through to set visibility and height; later ones do so only when
// something has changed.
void ExitDialog::ShowUnwrittenTicks(bool first) {
    const storage::UnwrittenTicks& ticks = storage::UnwrittenTicks::Process();
    const std::size_t count = ticks.Count();
    QString text;
    if (count > 0) {
        // Both values go into one arg call, so a percent sign inside either is not taken for a
        // placeholder.
        text = QStringLiteral("%1 ticks recibidos aún no se han podido grabar en «%2»")
                   .arg(Q(core::common::FormatInteger(static_cast<long long>(count), "N0",
                                                      core::common::NumberCulture::Spanish)),
                        Q(storage::TickStore::FileName));
        if (const std::string reason = ticks.Reason(); !reason.empty()) text += QStringLiteral(": ") + Q(reason);
        text += QStringLiteral(". Al salir podrás reintentar la escritura o guardarlos en otro sitio; solo se "
                               "descartan si lo eliges.");
    }
    // Saves a new layout on each timeout. It asks isHidden and not isVisible, because the latter
    // is also false for a section whose dialog is not on screen yet.
    if (!first && text == unwritten_->text() && unwrittenSection_->isHidden() == text.isEmpty()) return;
    unwritten_->setText(text);
    unwrittenSection_->setVisible(!text.isEmpty());
    // A wrapped text inside the scrolling body does not ask for its height at the dialog's width.
    unwritten_->setMinimumHeight(text.isEmpty() ? 0 : unwritten_->heightForWidth(width() - TextInset));
    // With no warning at the start the height is fixed to what the contents ask for; a warning now
    // or any later change leaves it to the kit.
    if (first && text.isEmpty()) {
        adjustSize();
        setFixedHeight(sizeHint().height());
    } else {
        DialogKit::RefitHeight(this);
    }
}

// Returns at once. The dialog deletes itself after closing, so the returned pointer must not be
// used beyond that; an empty callback is allowed.
ExitDialog* ExitDialog::AskAsync(QWidget* parent, const QString& message, bool danger,
                                 std::function<void(ExitChoice)> done) {
    auto* dialog = new ExitDialog(parent, message, danger);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The result code is ignored: saving and not saving both count as accepted, and only Choice
    // tells them apart.
    connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int) {
        if (done) done(dialog->Choice());
    });
    dialog->open();
    return dialog;
}

void ExitDialog::Choose(ExitChoice choice) {
    // Must be set before done, which emits finished, where the callback reads it.
    choice_ = choice;
    done(choice == ExitChoice::Cancel ? QDialog::Rejected : QDialog::Accepted);
}

QString ExitDialog::UnwrittenTicksText() const { return unwrittenSection_->isHidden() ? QString() : unwritten_->text(); }

void ExitDialog::keyPressEvent(QKeyEvent* event) {
    // The base class would reject the dialog without passing through Choose, leaving the stored
    // choice untouched.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        Choose(ExitChoice::Cancel);
        return;
    }
    QDialog::keyPressEvent(event);
}

void ExitDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // With the focus on this button, Space chooses saving as Enter does.
    save_->setFocus(Qt::OtherFocusReason);
}

}  // namespace vc::app::trading
