#include "App/Trading/ExitDialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "App/Dialogs/DialogKit.h"
#include "App/Utf8.h"

namespace vc::app::trading {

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
    save_->setDefault(true);
    cancel_->setAutoDefault(false);
    exit_->setAutoDefault(false);

    auto* text = new QLabel(QStringLiteral("Guardar y salir recuerda las ventanas abiertas, su disposición y el zoom "
                                           "de cada gráfico para la próxima vez."));
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color: #93a0b1; background: transparent;"));
    QWidget* section = DialogKit::Section(Q(DialogKit::InfoIcon), QStringLiteral("Qué se guarda"), DialogKit::Blue, {text});

    DialogKit::Frame(this, danger ? Q(DialogKit::WarningIcon) : QString::fromLatin1(ExitIcon),
                     QStringLiteral("Cerrar VeltranoCharts"), message, danger ? DialogKit::Red : DialogKit::Amber,
                     section, nullptr, {cancel_, exit_, save_});

    connect(cancel_, &QPushButton::clicked, this, [this] { Choose(ExitChoice::Cancel); });
    connect(exit_, &QPushButton::clicked, this, [this] { Choose(ExitChoice::ExitWithoutSaving); });
    connect(save_, &QPushButton::clicked, this, [this] { Choose(ExitChoice::SaveAndExit); });
    adjustSize();
    setFixedHeight(sizeHint().height());
}

ExitDialog* ExitDialog::AskAsync(QWidget* parent, const QString& message, bool danger,
                                 std::function<void(ExitChoice)> done) {
    auto* dialog = new ExitDialog(parent, message, danger);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int) {
        if (done) done(dialog->Choice());
    });
    dialog->open();
    return dialog;
}

void ExitDialog::Choose(ExitChoice choice) {
    choice_ = choice;
    done(choice == ExitChoice::Cancel ? QDialog::Rejected : QDialog::Accepted);
}

void ExitDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        Choose(ExitChoice::Cancel);
        return;
    }
    QDialog::keyPressEvent(event);
}

void ExitDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    save_->setFocus(Qt::OtherFocusReason);
}

}  // namespace vc::app::trading
