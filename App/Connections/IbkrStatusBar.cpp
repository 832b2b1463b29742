/*
 * Draws a connection status strip and lets the user pick the Interactive Brokers account. Changes
 * raised by either connection, on whatever thread, are funnelled into Refresh on the UI thread,
 * which takes a snapshot, has StatusBarView turn it into texts and colours, and lets Apply put
 * these on the labels. Latency, discarded ticks and recording problems do not come from that
 * snapshot: they are pushed in through their own setters. Both ways of choosing an account, the
 * first-use question and the account menu, end in SelectAccount, which runs the switch on the
 * worker pool and returns to the UI thread to show the outcome. Work that finishes later holds the
 * bar through a QPointer, since the bar may be gone by then.
 */
#include "App/Connections/IbkrStatusBar.h"

#include <exception>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <boost/asio/co_spawn.hpp>

#include "App/AppVersion.h"
#include "App/Widgets/ButtonIcons.h"
#include "App/Widgets/CoalescedRefresh.h"
#include "App/Dialogs/ConfirmDialog.h"
#include "App/Connections/AccountChoiceDialog.h"
#include "App/Connections/ConnectionIcons.h"
#include "App/Connections/ConnectionsSnapshot.h"
#include "App/Connections/IbkrConnection.h"
#include "App/Connections/RithmicConnection.h"
#include "App/Connections/StatusBarView.h"
#include "App/Connections/StatusColours.h"
#include "App/Utf8.h"
#include "Core/Common/AppLog.h"
#include "Core/Common/WorkerPool.h"

namespace vc::app::connections {

namespace {

// A text cut with an ellipsis when it does not fit, right-aligned.
class ElidedHint final : public QLabel {
public:
    // Without this and the override below, the label would claim the width of its whole text and a
    // long hint would widen the window instead of being cut.
    ElidedHint() { setMinimumWidth(1); }
    QSize minimumSizeHint() const override { return {1, QLabel::minimumSizeHint().height()}; }

protected:
    // Replaces QLabel's own painting, which would draw the text uncut. The cut is worked out again
    // at each paint from the current width, so text() keeps the full string and widening the bar
    // shows more of it.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        const QRect area = contentsRect();
        painter.drawText(area, Qt::AlignRight | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
    }
};

// Comes back without a parent and hidden; adding it to the bar's layout gives it its owner.
QWidget* RealBadge() {
    auto* badge = new QLabel(QStringLiteral("REAL"));
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px; padding: 1px 6px; color: white; "
                                        "font-size: 11px; font-weight: 700;")
                             .arg(Q(StatusColours::RealBadge)));
    badge->hide();
    return badge;
}

// Replaces the label's whole style sheet, so it suits only labels that have no other styling;
// discarded_ and recording_ get a fixed style once and then change only their text.
void Paint(QLabel* label, const QString& text, std::string_view colour, int weight = 400) {
    label->setText(text);
    label->setStyleSheet(QStringLiteral("color: %1; font-weight: %2;").arg(Q(colour)).arg(weight));
}

// The failure must not be null, as rethrowing a null exception_ptr is undefined; the caller tests
// it first.
QString ErrorText(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("error desconocido");
    }
}

}  // namespace

// The connection is kept by reference and must outlive the bar. The Rithmic connection may be null
// and rithmicWanted may be empty; both are tested before use.
IbkrStatusBar::IbkrStatusBar(IbkrConnection& ibkr, RithmicConnection* rithmic, std::function<bool()> rithmicWanted,
                             QWidget* parent)
    : QFrame(parent), ibkr_(ibkr), rithmic_(rithmic), rithmicWanted_(std::move(rithmicWanted)) {
    setObjectName(QStringLiteral("ibkrStatusBar"));
    setStyleSheet(QStringLiteral("#ibkrStatusBar { background: %1; }").arg(Q(Background)));
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(10, 4, 10, 4);
    root->setSpacing(0);

    left_ = new QHBoxLayout();
    left_->setSpacing(10);
    ibkrText_ = new QLabel();
    ibkrText_->setObjectName(QStringLiteral("ibkrStatus"));
    account_ = new QPushButton();
    account_->setToolTip(QStringLiteral("Cambiar de subcuenta de IBKR"));
    account_->setStyleSheet(QStringLiteral("QPushButton { padding: 3px 10px; }"));
    ButtonIcons::SetText(account_, QStringLiteral("Cuenta"), Q(ConnectionIcons::Person));
    account_->hide();
    ibkrBadge_ = RealBadge();
    rithmicText_ = new QLabel();
    rithmicText_->hide();
    rithmicBadge_ = RealBadge();
    discarded_ = new QLabel();
    discarded_->setStyleSheet(QStringLiteral("color: %1;").arg(Q(StatusColours::Warning)));
    discarded_->hide();
    recording_ = new QLabel();
    recording_->setObjectName(QStringLiteral("recordingStatus"));
    recording_->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(Q(StatusColours::Bad)));
    recording_->hide();
    latency_ = new QLabel();
    latency_->hide();
    connections_ = new QPushButton();
    connections_->setToolTip(QStringLiteral("Abrir la configuración de conexiones"));
    connections_->setStyleSheet(QStringLiteral("QPushButton { padding: 3px 10px; }"));
    ButtonIcons::SetText(connections_, QStringLiteral("Conexiones"), Q(ConnectionIcons::Plug));
    // This is the left-to-right order on screen. Hidden items take no room in the layout, so the
    // row closes up around them.
    for (QWidget* item : {static_cast<QWidget*>(ibkrText_), static_cast<QWidget*>(account_), ibkrBadge_,
                          static_cast<QWidget*>(rithmicText_), rithmicBadge_, static_cast<QWidget*>(discarded_),
                          static_cast<QWidget*>(recording_), static_cast<QWidget*>(latency_), static_cast<QWidget*>(connections_)})
        left_->addWidget(item, 0, Qt::AlignVCenter);
    root->addLayout(left_);
    root->addSpacing(14);

    hint_ = new ElidedHint();
    hint_->setObjectName(QStringLiteral("statusHint"));
    hint_->setStyleSheet(QStringLiteral("color: %1;").arg(Q(StatusColours::Muted)));
    // The only item with a stretch factor: it takes the spare width and so keeps the version label
    // at the right edge.
    root->addWidget(hint_, 1);
    root->addSpacing(10);
    version_ = new QLabel(QStringLiteral("v") + QString::fromStdString(AppVersion::Current()));
    version_->setStyleSheet(QStringLiteral("color: %1;").arg(Q(StatusColours::Muted)));
    root->addWidget(version_, 0, Qt::AlignVCenter);

    connect(connections_, &QPushButton::clicked, this, [this] { Q_EMIT ConnectionsRequested(); });
    connect(account_, &QPushButton::clicked, this, [this] { ShowAccountMenu(); });

    // Raised on any thread: a refresh on the UI thread while the bar lives, one waiting at most
    // however many changes come.
    const CoalescedRefresh refresh(this, [this] { Refresh(); });
    ibkrChanged_ = ibkr_.Changed.connect(refresh.Requester());
    if (rithmic_) rithmicChanged_ = rithmic_->Changed.connect(refresh.Requester());
    // Filled once by hand after subscribing, so that a change raised in between is not missed.
    Refresh();
}

IbkrStatusBar::~IbkrStatusBar() {
    ibkrChanged_.disconnect();
    rithmicChanged_.disconnect();
}

void IbkrStatusBar::Refresh() {
    const ConnectionsSnapshot snapshot = ConnectionsSnapshot::Take(ibkr_, rithmic_);
    std::optional<bool> wanted;
    // Left unset when no callback was given, which the view can tell apart from an answer of
    // false.
    if (rithmicWanted_) wanted = rithmicWanted_();
    Apply(StatusBarView::Of(snapshot, wanted));
    AskAccountOnFirstUse();
}

void IbkrStatusBar::Apply(const StatusBarView& view) {
    Paint(ibkrText_, Q(view.Ibkr.Text), view.Ibkr.Colour);
    ibkrBadge_->setVisible(view.IbkrBadge);
    account_->setVisible(view.AccountButton);
    rithmicText_->setVisible(view.RithmicShown);
    if (view.RithmicShown) Paint(rithmicText_, Q(view.Rithmic.Text), view.Rithmic.Colour);
    rithmicBadge_->setVisible(view.RithmicShown && view.RithmicBadge);
}

// A hidden label keeps its last text and style; they are painted again before it is next shown.
void IbkrStatusBar::SetLatency(std::optional<std::int32_t> averageMs, int level, bool high, const QString& label) {
    const StatusBarView::LatencyText text = StatusBarView::Latency(averageMs, level, high, label.toStdString());
    latency_->setVisible(text.Visible);
    if (text.Visible) Paint(latency_, Q(text.Text), text.Colour, text.Weight);
}

void IbkrStatusBar::SetDiscardedTicks(std::int64_t count) {
    const std::optional<std::string> text = StatusBarView::DiscardedTicks(count);
    discarded_->setVisible(text.has_value());
    if (text) discarded_->setText(Q(*text));
}

// An empty reason means there is no problem to show and hides the notice.
void IbkrStatusBar::SetRecordingProblem(const QString& symbol, const QString& reason) {
    recording_->setVisible(!reason.isEmpty());
    if (reason.isEmpty()) return;
    // Short, so that the bar never widens the window; the reason is in the tip and the alerts.
    recording_->setText(QStringLiteral("⚠ %1 sin grabar").arg(symbol));
    // Both values go in with a single arg call, so a "%1" or "%2" inside the symbol or the reason
    // is not taken for a placeholder.
    recording_->setToolTip(QStringLiteral("No se pueden grabar los ticks de %1: %2. Se guardan en memoria y se "
                                          "grabarán en cuanto se pueda escribir.")
                               .arg(symbol, reason));
}

// Asks again here because a refresh that ran while the bar had no parent returned without asking.
void IbkrStatusBar::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    AskAccountOnFirstUse();
}

void IbkrStatusBar::AskAccountOnFirstUse() {
    if (!ibkr_.NeedsAccountChoice() || ibkr_.AccountAsked() || !parentWidget()) return;
    // Marked before the dialog is queued: further refreshes may arrive before it opens, and each
    // would otherwise queue another one. The mark is kept by the connection, not by the bar.
    ibkr_.SetAccountAsked(true);
    const QPointer<IbkrStatusBar> self(this);
    // Queued so that the dialog opens after the current refresh or show event has returned. The
    // context is qApp, so the call runs even if the bar has died, hence the test of self.
    QMetaObject::invokeMethod(
        qApp, [self] {
            if (!self) return;
            AccountChoiceDialog::AskAsync(self->window(), self->ibkr_.Accounts(), self->ibkr_.Account(),
                                          [self](std::optional<std::string> choice) {
                                              if (choice && self) self->SelectAccount(*choice, false);
                                          });
        },
        Qt::QueuedConnection);
}

void IbkrStatusBar::ShowAccountMenu() {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const std::string current = ibkr_.Account();
    for (const std::string& account : ibkr_.Accounts()) {
        const std::string text = account == current ? account + "  ✓" : account;
        QAction* item = menu->addAction(QString::fromStdString(text));
        // The account is captured by value, because the list being looped over is a temporary, and
        // without the tick, which belongs to the shown text only.
        connect(item, &QAction::triggered, this, [this, account] { ChangeAccountAsync(account); });
    }
    // Opens upwards from the button: with its top at y = 1000 and a menu 120 high, the menu starts
    // at y = 880.
    menu->popup(account_->mapToGlobal(QPoint(0, 0)) - QPoint(0, menu->sizeHint().height()));
}

void IbkrStatusBar::ChangeAccountAsync(const std::string& account) {
    const std::string current = ibkr_.Account();
    // Picking the account already in use ends here, with no question and no reconnection.
    if (account == current || !parentWidget()) return;
    const QString message =
        QStringLiteral("Vas a operar sobre %1 en lugar de %2.\n\nLas ventanas de trading pasan a la nueva cuenta. Las "
                       "órdenes que tengas vivas en %2 siguen allí: no se cancelan.")
            .arg(QString::fromStdString(account), QString::fromStdString(current));
    const QPointer<IbkrStatusBar> self(this);
    ConfirmDialog::AskAsync(window(), QStringLiteral("Cambiar de subcuenta"), message, QStringLiteral("Cambiar"),
                            ibkr_.Settings().IsLivePort(), [self, account](bool confirmed) {
                                if (confirmed && self) self->SelectAccount(account, true);
                            });
}

// With fromSwitch the account button is disabled and shows progress until the result arrives, so a
// second switch cannot be started from it meanwhile; the first-use choice leaves the button alone.
void IbkrStatusBar::SelectAccount(const std::string& account, bool fromSwitch) {
    if (fromSwitch) {
        account_->setEnabled(false);
        ButtonIcons::SetText(account_, QStringLiteral("Cambiando…"));
    }
    const QPointer<IbkrStatusBar> self(this);
    // The connection keeps its result when the bar is gone before the switch ends.
    boost::asio::co_spawn(core::common::WorkerPool::Shared(), ibkr_.SelectAccountAsync(account),
                          [self, fromSwitch](std::exception_ptr failure, std::optional<std::string> message) {
                              // Three outcomes become one text: an exception gives its message, a
                              // returned reason is used as it is, and success gives an empty text.
                              QString text = failure ? ErrorText(failure)
                                             : message ? QString::fromStdString(*message)
                                                       : QString();
                              // Only exceptions are logged here; a returned reason just goes to
                              // the hint.
                              if (failure) core::common::AppLog::Warning("No se pudo cambiar de cuenta: " + text.toStdString());
                              // The completion may run on a pool thread, where widgets must not be
                              // touched, so the result is posted to the UI thread.
                              QMetaObject::invokeMethod(
                                  qApp, [self, fromSwitch, text] {
                                      if (!self) return;
                                      if (fromSwitch) {
                                          // Restored after a failure as well as a success,
                                          // otherwise the button would stay disabled.
                                          ButtonIcons::SetText(self->account_, QStringLiteral("Cuenta"));
                                          self->account_->setEnabled(true);
                                      }
                                      if (!text.isEmpty()) self->hint_->setText(text);
                                  },
                                  Qt::QueuedConnection);
                          });
}

}  // namespace vc::app::connections
