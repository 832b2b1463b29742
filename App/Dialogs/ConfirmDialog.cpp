/*
 * Shows a message with a cancel button and an action button, coloured by whether the action is
 * dangerous. The buttons end the dialog as accepted or rejected, and AskAsync turns that result
 * into one call of the caller's function.
 */
#include "App/Dialogs/ConfirmDialog.h"

#include <QLabel>
#include <QPushButton>

#include "App/Dialogs/DialogKit.h"
#include "App/Utf8.h"

namespace vc::app {

namespace {
// Taken off both sides of the 520 px width, it leaves 472 px for the message. It must match the
// side margins DialogKit::Frame gives the body.
constexpr int BodyMargin = 24;  // the dialog kit's side margin of the body
}  // namespace

ConfirmDialog::ConfirmDialog(QWidget* parent, const QString& title, const QString& message, const QString& actionText,
                             bool danger)
    : QDialog(parent) {
    setWindowTitle(title);
    setFixedWidth(520);
    setSizeGripEnabled(false);

    action_ = danger ? DialogKit::Action(actionText, Q(DialogKit::WarningIcon), false, 130)
                     : DialogKit::Action(actionText, Q(DialogKit::CheckIcon), true, 130);
    // This adds to the style Action has just set, so it comes after it.
    if (danger) DialogKit::MakeDangerous(action_);
    action_->setObjectName(QStringLiteral("confirmAction"));
    cancel_ = DialogKit::Action(QStringLiteral("Cancelar"), Q(DialogKit::CloseIcon), false, 112);
    cancel_->setObjectName(QStringLiteral("confirmCancel"));

    auto* text = new QLabel(message);
    text->setObjectName(QStringLiteral("confirmMessage"));
    text->setWordWrap(true);
    QFont font = text->font();
    // The size is set before the text is measured below, because the wrapped height depends on it.
    font.setPixelSize(14);
    text->setFont(font);
    text->setStyleSheet(QStringLiteral("color: #e8ecf1;"));

    DialogKit::Frame(this, Q(danger ? DialogKit::WarningIcon : DialogKit::InfoIcon), title, QString(),
                     danger ? DialogKit::Red : DialogKit::Blue, text, nullptr, {cancel_, action_});
    connect(action_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // A wrapped text inside the scrolling body does not ask for its height at the dialog's width:
    // give it that height, so that a long message shows whole.
    text->setMinimumHeight(text->heightForWidth(width() - 2 * BodyMargin));
    adjustSize();
    setFixedHeight(sizeHint().height());
}

ConfirmDialog* ConfirmDialog::AskAsync(QWidget* parent, const QString& title, const QString& message,
                                       const QString& actionText, bool danger, std::function<void(bool)> done) {
    auto* dialog = new ConfirmDialog(parent, title, message, actionText, danger);
    // The returned pointer is valid only until the dialog closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The finished signal covers the buttons, Escape and the window's own close button, so `done`
    // has a single place to be called from.
    QObject::connect(dialog, &QDialog::finished, dialog, [done = std::move(done)](int result) {
        if (done) done(result == QDialog::Accepted);
    });
    dialog->open();
    return dialog;
}

}  // namespace vc::app
