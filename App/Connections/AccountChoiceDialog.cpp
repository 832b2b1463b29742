/*
 * Builds a dialog with one button per account and a button to decline, and reports the choice
 * through a callback. A click stores the outcome in result_ and then closes the dialog; AskAsync
 * listens for the close and passes the stored value on. Nothing blocks while the dialog is open,
 * so the caller has to continue in the callback.
 */
#include "App/Connections/AccountChoiceDialog.h"

#include <QFrame>
#include <QPushButton>
#include <QVBoxLayout>

#include "App/Widgets/ButtonIcons.h"
#include "App/Dialogs/DialogKit.h"
#include "App/Utf8.h"

namespace vc::app::connections {

AccountChoiceDialog::AccountChoiceDialog(QWidget* parent, const std::vector<std::string>& accounts,
                                         const std::string& current)
    : QDialog(parent) {
    const QString title = QStringLiteral("Elegir cuenta de IBKR");
    setWindowTitle(title);
    setFixedWidth(560);

    auto* column = new QWidget();
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (const std::string& account : accounts) {
        auto* button = new QPushButton();
        button->setObjectName(QStringLiteral("accountChoice"));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setStyleSheet(QStringLiteral("QPushButton { background: #222933; border: 1px solid #2c3440; "
                                             "text-align: left; padding: 12px 14px; }"));
        // The mark goes only into the button's text; the click handler captures the plain account,
        // so the result never contains it.
        const std::string text = account == current ? account + std::string(CurrentMark) : account;
        ButtonIcons::SetText(button, Q(text), Q(PersonIcon));
        connect(button, &QPushButton::clicked, this, [this, account] {
            // Must be set before accept(), which emits the finished signal whose handler reads it.
            result_ = account;
            accept();
        });
        layout->addWidget(button);
        buttons_.push_back(button);
    }

    notNow_ = DialogKit::Action(QStringLiteral("Ahora no"), Q(DialogKit::CloseIcon), false, 112);
    notNow_->setObjectName(QStringLiteral("accountNotNow"));
    connect(notNow_, &QPushButton::clicked, this, [this] {
        result_.reset();
        reject();
    });

    QWidget* page =
        DialogKit::Page({DialogKit::Section(Q(PersonIcon), QStringLiteral("Cuentas"), DialogKit::Blue, {column})});
    DialogKit::Frame(this, Q(PersonIcon), title,
                     QStringLiteral("Este usuario de IBKR tiene varias cuentas. Elige sobre cuál quieres operar y ver "
                                    "posiciones y PnL: se recordará en los próximos arranques y puedes cambiarla "
                                    "después con el botón «Cuenta» de la barra de estado."),
                     DialogKit::Blue, page, notNow_, {});
    adjustSize();
    // Fixed last, once all content is in place, because the size hint depends on it.
    setFixedHeight(sizeHint().height());
}

AccountChoiceDialog* AccountChoiceDialog::AskAsync(QWidget* parent, const std::vector<std::string>& accounts,
                                                   const std::string& current,
                                                   std::function<void(std::optional<std::string>)> done) {
    auto* dialog = new AccountChoiceDialog(parent, accounts, current);
    // Qt defers this deletion to the event loop, so the finished handler below can still read the
    // dialog.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Closing the window without a choice ends here as well, with an empty result.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int) {
        if (done) done(dialog->Result());
    });
    dialog->open();
    return dialog;
}

}  // namespace vc::app::connections
