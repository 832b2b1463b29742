/*
 * Builds a box of fixed size and turns a press on its address into a call to the launcher. The
 * constructor creates the button, the notice, the link and the rows of details, lets
 * DialogKit::Frame arrange them, and freezes the height last, once everything is in place. The
 * link is a plain label, so eventFilter watches it for presses.
 */
#include "App/Dialogs/AboutDialog.h"

#include <QDate>
#include <QDesktopServices>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QFrame>
#include <QPushButton>

#include "App/AppVersion.h"
#include "App/Dialogs/DialogKit.h"
#include "App/Utf8.h"

namespace vc::app {

namespace {

constexpr auto Muted = "#9aa4b2";

QLabel* MutedText(const QString& text) {
    auto* label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(Muted)));
    return label;
}

}  // namespace

// The calendar types convert only explicitly, month and day to unsigned, hence the double casts. A
// date that does not exist, such as 30 February, makes an invalid QDate, whose text is empty.
QString AboutDialog::BuildDateText(const std::optional<std::chrono::year_month_day>& date) {
    if (!date) return QStringLiteral("—");
    return QDate(static_cast<int>(date->year()), static_cast<int>(static_cast<unsigned>(date->month())),
                 static_cast<int>(static_cast<unsigned>(date->day())))
        .toString(QStringLiteral("dd/MM/yyyy"));
}

QString AboutDialog::ShownAddress(const QString& address) {
    const qsizetype scheme = address.indexOf(QStringLiteral("://"));
    return scheme < 0 ? address : address.mid(scheme + 3);
}

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent), launcher_([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {
    setWindowTitle(QStringLiteral("Acerca de VeltranoCharts"));
    setFixedWidth(560);

    close_ = DialogKit::Action(QStringLiteral("Cerrar"), Q(DialogKit::CloseIcon), true, 112);
    close_->setObjectName(QStringLiteral("aboutClose"));
    close_->setAutoDefault(true);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);

    auto* footer = MutedText(QStringLiteral("© %1 VeltranoCharts. Todos los derechos reservados.")
                                 .arg(QDate::currentDate().year()));
    footer->setObjectName(QStringLiteral("aboutNotice"));

    const QString address = Q(AppVersion::WebAddress());
    link_ = new QLabel(ShownAddress(address));
    link_->setObjectName(QStringLiteral("aboutWeb"));
    link_->setStyleSheet(QStringLiteral("color: #58a6ff; text-decoration: underline;"));
    link_->setCursor(Qt::PointingHandCursor);
    link_->setToolTip(QStringLiteral("Abrir en el navegador"));
    // The label shows the address without its scheme, so the full one travels with it for
    // eventFilter to open.
    link_->setProperty("address", address);
    link_->installEventFilter(this);

    auto* details = new QWidget();
    auto* grid = new QGridLayout(details);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(10);
    grid->setColumnStretch(1, 1);
    const auto value = [](const QString& text, const char* name) {
        auto* label = new QLabel(text);
        label->setObjectName(QLatin1String(name));
        label->setStyleSheet(QStringLiteral("color: #e8ecf1;"));
        return label;
    };
    // The widgets have no parent yet; adding them to the grid hands them to the details widget,
    // which then owns them.
    const std::pair<QString, QWidget*> rows[] = {
        {QStringLiteral("Versión"), value(Q(AppVersion::Current()), "aboutVersion")},
        {QStringLiteral("Fecha de la versión"), value(BuildDateText(AppVersion::BuildDate()), "aboutBuildDate")},
        {QStringLiteral("Autor"), value(Q(AppVersion::AuthorLine()), "aboutAuthor")},
        {QStringLiteral("Web"), link_},
    };
    int row = 0;
    for (const auto& [label, widget] : rows) {
        grid->addWidget(MutedText(label), row, 0);
        grid->addWidget(widget, row, 1);
        ++row;
    }

    QWidget* page = DialogKit::Page(
        {DialogKit::Section(Q(DialogKit::InfoIcon), QStringLiteral("Versión"), DialogKit::Blue, {details})});
    DialogKit::Frame(this, Q(DialogKit::RisingLineIcon), QStringLiteral("VeltranoCharts"),
                     QStringLiteral("Operativa profesional en el mercado de derivados"), DialogKit::Blue, page, footer,
                     {close_});
    close_->setDefault(true);  // once it is inside the dialog
    adjustSize();
    setFixedHeight(sizeHint().height());
}

bool AboutDialog::eventFilter(QObject* watched, QEvent* event) {
    // Any mouse button counts, and returning true keeps the press from going further.
    if (watched == link_ && event->type() == QEvent::MouseButtonPress) {
        // Calling an empty std::function would throw, so a dialog without a launcher only swallows
        // the press.
        if (launcher_) launcher_(QUrl(link_->property("address").toString()));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace vc::app
