/*
 * Puts the terms to the user and turns the way the window closes into a single yes or no. Ticking
 * the box enables the continue button, and only a click on that button sets accepted_; leaving by
 * the exit button, Escape or the title bar keeps it false. QDialog::finished then runs the handler
 * connected in ShowAsync, which reads IsAccepted() and passes it to the caller's callback.
 */
#include "App/Legal/TermsDialog.h"

#include <memory>

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include "App/Dialogs/DialogKit.h"
#include "App/Trading/ExitDialog.h"
#include "App/Utf8.h"
#include "Core/Legal/LegalTexts.h"

namespace vc::app::legal {

using core::legal::LegalTexts;

TermsDialog::TermsDialog(const QString& note) : QDialog(nullptr) {
    setObjectName(QStringLiteral("termsDialog"));
    setWindowTitle(QStringLiteral("VeltranoCharts · ") + Q(LegalTexts::TermsTitle));
    setAttribute(Qt::WA_QuitOnClose, false);  // the start-up sequence decides what a refusal ends

    // The long text goes in once the dialog is put together: each level the label climbs would lay
    // it out again.
    auto* text = new QLabel();
    text->setObjectName(QStringLiteral("termsText"));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont font = text->font();
    font.setPixelSize(13);
    text->setFont(font);
    text->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(Q(DialogKit::StrongText)));
    text->setContentsMargins(0, 0, 14, 0);  // clear of the scroll bar

    auto* scroll = new QScrollArea();
    scroll->setObjectName(QStringLiteral("termsScroll"));
    scroll->setFixedHeight(TextHeight);
    scroll->setWidget(text);
    // The label takes the viewport's width and wraps to it. With the horizontal bar switched off,
    // a label keeping its own width could be cut with no way to reach the rest.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);

    noteLine_ = new QLabel(note);
    noteLine_->setObjectName(QStringLiteral("termsNote"));
    noteLine_->setWordWrap(true);
    noteLine_->setStyleSheet(QStringLiteral("color: #d29922;"));
    noteLine_->setVisible(!note.isEmpty());

    acceptBox_ = new QCheckBox(QStringLiteral("He leído las condiciones y el aviso de riesgo, y las acepto."));
    acceptBox_->setObjectName(QStringLiteral("termsAccept"));
    acceptBox_->setStyleSheet(QStringLiteral("color: %1;").arg(Q(DialogKit::StrongText)));

    exitButton_ = DialogKit::Action(QStringLiteral("Salir"), QString::fromLatin1(trading::ExitDialog::ExitIcon), false, 112);
    exitButton_->setObjectName(QStringLiteral("termsExit"));
    acceptButton_ = DialogKit::Action(QStringLiteral("Aceptar y continuar"), Q(DialogKit::CheckIcon), true, 170);
    acceptButton_->setObjectName(QStringLiteral("termsContinue"));
    // An unticked box emits no toggled signal at the start, so the button has to begin disabled
    // here. Later the connection below follows the box both ways, and unticking disables it again.
    acceptButton_->setEnabled(false);

    QWidget* page = DialogKit::Page({
        DialogKit::Section(Q(DialogKit::InfoIcon), QStringLiteral("Condiciones y aviso de riesgo"), DialogKit::Blue,
                           {scroll}),
        DialogKit::Section(Q(ShieldIcon), QStringLiteral("Aceptación"), DialogKit::Blue, {noteLine_, acceptBox_}),
    });
    DialogKit::Frame(this, Q(ShieldIcon), Q(LegalTexts::TermsTitle),
                     QStringLiteral("Léelas antes de empezar a usar VeltranoCharts."), DialogKit::Blue, page, nullptr,
                     {exitButton_, acceptButton_});

    connect(acceptBox_, &QCheckBox::toggled, acceptButton_, &QPushButton::setEnabled);
    // The flag is set before accept(), because accept() emits finished while it runs and the
    // handler in ShowAsync reads the flag at that moment.
    connect(acceptButton_, &QPushButton::clicked, this, [this] {
        accepted_ = true;
        accept();
    });
    connect(exitButton_, &QPushButton::clicked, this, &QDialog::reject);

    text->setText(Q(LegalTexts::TermsBody()));

    setFixedSize(Width, Height);
    // Without an owner to centre on, the main screen's usable area serves. With an area of 1920 x
    // 1040 at the origin the centre is (959, 519), so the window goes to (579, 159).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(Width / 2, Height / 2));
}

// The returned pointer is valid only until the dialog has closed and deleted itself; a caller that
// keeps it needs a QPointer.
TermsDialog* TermsDialog::ShowAsync(std::function<void(bool)> done, const QString& note) {
    auto* dialog = new TermsDialog(note);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto answer = std::make_shared<std::function<void(bool)>>(std::move(done));
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, answer] {
        if (!*answer) return;
        // The callback is moved out and the shared slot emptied before the call, so a second
        // finished signal, even one raised from inside the callback, finds nothing to run.
        const auto once = std::move(*answer);
        *answer = nullptr;
        once(dialog->IsAccepted());
    });
    dialog->show();
    return dialog;
}

}  // namespace vc::app::legal
