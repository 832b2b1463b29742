/*
 * Builds the option chain window and keeps it in step with the chain service. Showing the window
 * makes the service active and closing it makes it inactive, so the chain only runs while the
 * window is open. Each Changed signal leads to Rebuild, which copies the service's state into
 * shown_ and refreshes the choosers, status line, strike table and strategy bar from that copy.
 * User choices go the other way, straight to the service, and updatingChoices_ keeps the window's
 * own chooser updates from being taken for them. Position, size, topmost flag, strike count and
 * underlying are read in the constructor and written on close.
 */
#include "App/Chains/OptionChainWindow.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include "App/Widgets/ButtonIcons.h"
#include "App/Widgets/FlowLayout.h"
#include "App/Widgets/SavedWindowSize.h"
#include "App/Chains/OptionChainService.h"
#include "App/Chains/OptionChainWindowState.h"
#include "App/Chains/PayoffChart.h"
#include "App/Dialogs/DialogKit.h"
#include "Core/Common/AmountPrivacy.h"
#include "Core/Common/NumberFormat.h"

namespace vc::app::chains {

namespace {

constexpr const char* ChainHeroIcon = "M2,3 H14 V13 H2 Z M2,6 H14 M2,9.5 H14 M6.5,3 V13 M9.5,3 V13";
constexpr const char* CrosshairIcon = "M8,2 V5.5 M8,10.5 V14 M2,8 H5.5 M10.5,8 H14 M8,4 A4,4 0 1 0 8,12 A4,4 0 1 0 8,4 Z";

// The label has no parent here; the layout it is added to passes it to that layout's widget, which
// then owns it.
QLabel* ChainWindowLabel(const QString& text, const char* colour) {
    auto* label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(colour)));
    return label;
}

}  // namespace

OptionChainWindow::OptionChainWindow(OptionChainService& service, Favorites favorites,
                                     const std::filesystem::path& dataFolder, QWidget* parent)
    : QWidget(parent, Qt::Window),
      service_(service),
      favorites_(std::move(favorites)),
      statePath_(dataFolder / OptionChainWindowState::FileName) {
    setWindowTitle(QStringLiteral("Cadena de opciones"));
    resize(InitialWidth, InitialHeight);
    setMinimumSize(MinimumWidth, MinimumHeight);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor("#14171c"));
    palette.setColor(QPalette::WindowText, Qt::white);
    setPalette(palette);
    setAutoFillBackground(true);
    BuildLayout();
    strikesChooser_->setCurrentText(QString::number(service_.StrikesEachSide()));
    // Runs before the signals below are connected, so putting saved values into the choosers and
    // the toggle does not reach the service as user choices.
    RestoreState();

    // The index points into favoritesShown_, the list the items were last filled from. Qt reports
    // -1 when the selection is cleared, which the range check drops.
    connect(underlyingChooser_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (updatingChoices_) return;
        if (index < 0 || index >= static_cast<int>(favoritesShown_.size())) return;
        service_.SetUnderlying(favoritesShown_[static_cast<std::size_t>(index)]);
    });
    // The index is looked up in the service's current state, not in shown_, so it is checked
    // against that list's own length.
    connect(expiryChooser_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (updatingChoices_) return;
        const OptionChainState& state = service_.State();
        if (index < 0 || index >= static_cast<int>(state.Expiries.size())) return;
        service_.ChooseExpiry(state.Expiries[static_cast<std::size_t>(index)]);
    });
    connect(strikesChooser_, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        bool whole = false;
        const int count = text.toInt(&whole);
        if (whole) service_.ChooseStrikesEachSide(count);
    });
    connect(recenter_, &QPushButton::clicked, this, [this] { service_.Recenter(); });
    // Qt hides a visible window when its flags change, so it has to be shown again. That second
    // show event finds opened_ set and does not restart the chain.
    connect(topmost_, &QPushButton::toggled, this, [this](bool on) {
        setWindowFlag(Qt::WindowStaysOnTopHint, on);
        if (isVisible()) show();
    });
    changed_ = service_.Changed.connect([this] { Rebuild(); });
    const QPointer<OptionChainWindow> self(this);
    // The redraw is queued to the application object's thread, whichever thread raised the signal.
    // As the application and not the window is its context, a queued call can outlive the window;
    // self is therefore tested when the call runs, not when it is queued.
    privacyChanged_ = core::common::AmountPrivacy::Changed().connect([self] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self] {
                if (!self) return;
                self->RebuildStrategy();
                self->payoff_->update();
            },
            Qt::QueuedConnection);
    });
}

// Disconnects first, so that a Changed raised while the chain stops cannot redraw a window being
// destroyed. opened_ is still set only when the window goes away without a close event; after a
// normal close the service has already been told.
OptionChainWindow::~OptionChainWindow() {
    changed_.disconnect();
    privacyChanged_.disconnect();
    if (opened_) {
        service_.SetActive(false);
        service_.Evaluate();
    }
}

void OptionChainWindow::BuildLayout() {
    auto* body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);

    underlyingChooser_ = new QComboBox;
    underlyingChooser_->setMinimumWidth(120);
    expiryChooser_ = new QComboBox;
    expiryChooser_->setMinimumWidth(150);
    strikesChooser_ = new QComboBox;
    strikesChooser_->setMinimumWidth(80);
    // Each list as wide as its longest item, so that the chosen one reads whole.
    for (QComboBox* chooser : {underlyingChooser_, expiryChooser_, strikesChooser_})
        chooser->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const int count : OptionChainService::StrikeChoices) strikesChooser_->addItem(QString::number(count));
    strikesChooser_->setToolTip(QStringLiteral("Strikes que se ven por encima y por debajo del precio. Cada strike usa "
                                               "dos líneas de datos de IBKR (call y put)."));
    recenter_ = new QPushButton(QStringLiteral("Recentrar"));
    ButtonIcons::WithIcon(recenter_, QString::fromLatin1(CrosshairIcon));
    topmost_ = new QPushButton(QStringLiteral("Siempre encima"));
    topmost_->setCheckable(true);
    // The choosers wrap onto further lines where the bar is too narrow for them; the toggle keeps
    // the right end of the first line.
    auto* choosers = new QWidget;
    auto* flow = new FlowLayout(choosers, 12, 6);
    for (const auto& [caption, chooser] : {std::pair{QStringLiteral("Subyacente"), underlyingChooser_},
                                           std::pair{QStringLiteral("Vencimiento"), expiryChooser_},
                                           std::pair{QStringLiteral("Strikes por lado"), strikesChooser_}}) {
        auto* captioned = new QWidget;
        auto* pair = new QHBoxLayout(captioned);
        pair->setContentsMargins(0, 0, 0, 0);
        pair->setSpacing(12);
        pair->addWidget(ChainWindowLabel(caption, "#8b95a5"));
        pair->addWidget(chooser);
        flow->addWidget(captioned);
    }
    flow->addWidget(recenter_);
    auto* choices = new QWidget;
    auto* choicesLayout = new QHBoxLayout(choices);
    choicesLayout->setContentsMargins(16, 12, 16, 6);
    choicesLayout->setSpacing(12);
    choicesLayout->addWidget(choosers, 1);
    choicesLayout->addWidget(topmost_, 0, Qt::AlignTop);

    status_ = new QLabel;
    status_->setWordWrap(true);
    status_->setStyleSheet(QStringLiteral("color: rgb(128, 128, 128); padding: 0 16px 6px 16px;"));

    host_ = new QWidget;
    hostLayout_ = new QVBoxLayout(host_);
    hostLayout_->setContentsMargins(16, 4, 16, 12);
    hostLayout_->setSpacing(0);
    // The stretch stays last and RedrawTable inserts the grid at index 0, so a short table sits at
    // the top instead of being spread over the height.
    hostLayout_->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(host_);
    scroll->viewport()->setAutoFillBackground(false);
    // Must follow setWidget, which turns the widget's background filling on; before it, this would
    // be undone and the window's dark background covered.
    host_->setAutoFillBackground(false);

    auto* bar = new QFrame;
    bar->setObjectName(QStringLiteral("strategyBar"));
    // The selector names this one frame. A plain QFrame rule would also give the border to the
    // labels inside, since QLabel derives from QFrame.
    bar->setStyleSheet(QStringLiteral("QFrame#strategyBar { background: #1a2029; border-top: 1px solid #2b3340; }"));
    auto* barLayout = new QVBoxLayout(bar);
    barLayout->setContentsMargins(16, 12, 16, 12);
    barLayout->addWidget(StrategyLayout());

    bodyLayout->addWidget(choices);
    bodyLayout->addWidget(status_);
    bodyLayout->addWidget(scroll, 1);
    bodyLayout->addWidget(bar);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(DialogKit::WithHero(body, QString::fromLatin1(ChainHeroIcon), QStringLiteral("Cadena de opciones"),
                                         QStringLiteral("Elige la estrategia y envíala a IBKR"), DialogKit::Amber));
    RebuildStrategy();
}

// Only the first show after opening starts the chain; later show events, such as the one after a
// topmost change, return early. Evaluate acts on the active flag, so the flag is set before it.
void OptionChainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (opened_) return;
    opened_ = true;
    service_.SetActive(true);
    service_.Evaluate();
    const std::vector<core::market::Instrument> favorites = favorites_ ? favorites_() : std::vector<core::market::Instrument>{};
    // Points into the local favorites vector, which must stay alive and unchanged until
    // SetUnderlying has taken its copy.
    const core::market::Instrument* chosen = nullptr;
    for (const auto& f : favorites)
        if (pendingUnderlying_ && f.Symbol == *pendingUnderlying_) {
            chosen = &f;
            break;
        }
    // The saved symbol wins while it is still a favourite, otherwise the first one is taken: with
    // SPY and QQQ listed, a saved QQQ is chosen, but a saved IWM gives SPY. An underlying the
    // service already has is left alone.
    if (!chosen && !favorites.empty()) chosen = &favorites.front();
    if (chosen && !service_.State().Underlying) service_.SetUnderlying(*chosen);
    Rebuild();
}

// The state is saved while the chain is still running, so the stored symbol is the one in use. The
// signal is cut before Evaluate to keep the stop from redrawing a closing window, and clearing
// opened_ keeps the destructor from stopping the chain twice.
void OptionChainWindow::closeEvent(QCloseEvent* event) {
    SaveState();
    changed_.disconnect();
    if (opened_) {
        opened_ = false;
        service_.SetActive(false);
        service_.Evaluate();
    }
    QWidget::closeEvent(event);
}

void OptionChainWindow::Rebuild() { Rebuild(service_.State()); }

void OptionChainWindow::Rebuild(const OptionChainState& state) {
    // Copied before anything is drawn, because the grid's callbacks read shown_ and must see the
    // same state as the rows on screen.
    shown_ = state;
    UpdateChoices(shown_);
    QString status;
    // The price leads the status only when both it and the underlying are known; otherwise the
    // service's message stands alone.
    if (shown_.UnderlyingPrice && shown_.Underlying)
        status = QString::fromStdString(shown_.Underlying->Symbol) + QStringLiteral(" ") +
                 QString::fromStdString(core::common::FormatNumber(*shown_.UnderlyingPrice, "0.00",
                                                                   core::common::NumberCulture::Spanish)) +
                 QStringLiteral("   ");
    status_->setText(status + QString::fromStdString(shown_.Message));
    RedrawTable(shown_);
    // A state without a price leaves the last known one in place.
    if (shown_.UnderlyingPrice) lastUnderlyingPrice_ = *shown_.UnderlyingPrice;
    RefreshLegPrices(shown_);
    RebuildStrategy();
}

void OptionChainWindow::UpdateChoices(const OptionChainState& state) {
    updatingChoices_ = true;
    // Clears the flag on every way out, including an exception. If it stayed set, the underlying
    // and expiry choosers would ignore the user from then on.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{updatingChoices_};
    // Replaced in the same pass as the chooser's items, so that an item's index always finds its
    // own instrument.
    favoritesShown_ = favorites_ ? favorites_() : std::vector<core::market::Instrument>{};
    QStringList symbols;
    for (const auto& f : favoritesShown_) symbols << QString::fromStdString(f.Symbol);
    Refresh(underlyingChooser_, symbols, state.Underlying ? QString::fromStdString(state.Underlying->Symbol) : QString(),
            underlyingSignature_);
    QStringList labels;
    for (const auto& e : state.Expiries) labels << QString::fromStdString(e.Label());
    Refresh(expiryChooser_, labels, state.Expiry ? QString::fromStdString(state.Expiry->Label()) : QString(),
            expirySignature_);
}

// Refills the chooser only when its joined texts differ from the signature, for example when
// "SPY|QQQ" becomes "SPY|QQQ|IWM". States can arrive every half second, and clearing the list each
// time would disturb a user who has it open.
void OptionChainWindow::Refresh(QComboBox* chooser, const QStringList& items, const QString& selected,
                                QString& signature) {
    const QString joined = items.join(QLatin1Char('|'));
    if (joined != signature) {
        chooser->clear();
        chooser->addItems(items);
        signature = joined;
    }
    // A null selection, or one missing from the items, gives -1 and leaves the chooser blank. This
    // also undoes Qt's own selection of the first item after a refill.
    const int index = selected.isNull() ? -1 : static_cast<int>(items.indexOf(selected));
    if (index != chooser->currentIndex()) chooser->setCurrentIndex(index);
}

void OptionChainWindow::RedrawTable(const OptionChainState& state) {
    if (grid_) {
        // the old grid may be handling the press that led here: it goes once that returns
        grid_->hide();
        hostLayout_->removeWidget(grid_);
        grid_->setParent(nullptr);
        grid_->deleteLater();
        grid_ = nullptr;
    }
    // Without rows the old grid is already gone and grid_ is null, so the table area stays empty.
    if (state.Rows.empty()) return;
    // The callbacks read shown_ when they are called rather than capturing the state parameter,
    // which may not outlive this call.
    grid_ = new OptionChainGrid(
        state, hover_, [this](bool isCall, int column, double strike) { return IsSelected(shown_, isCall, column, strike); },
        [this](bool isCall, int side, double strike) { ToggleLeg(shown_, isCall, side, strike); });
    hostLayout_->insertWidget(0, grid_);
}

void OptionChainWindow::RestoreState() {
    const std::optional<OptionChainWindowState> state = OptionChainWindowState::Read(statePath_);
    if (!state) return;
    resize(SavedWindowSize(*this, state->Width, state->Height));
    topmost_->setChecked(state->Topmost);
    // The toggle's handler is not connected yet, so checking the button does not set the window
    // flag; it is set here.
    setWindowFlag(Qt::WindowStaysOnTopHint, state->Topmost);
    // Only remembered here; the first show looks it up among the favourites.
    pendingUnderlying_ = state->Underlying;
    service_.SetStrikesEachSide(state->StrikesEachSide);
    // Reads the count back because the service clamps it to 5 … 20: a saved 40 shows as 20.
    strikesChooser_->setCurrentText(QString::number(service_.StrikesEachSide()));
    move(state->X, state->Y);
}

void OptionChainWindow::SaveState() {
    OptionChainWindowState state;
    // x and y include the window frame while width and height do not, which matches what move and
    // resize expect when the state is restored.
    state.X = x();
    state.Y = y();
    state.Width = width();
    state.Height = height();
    state.Topmost = topmost_->isChecked();
    const OptionChainState& current = service_.State();
    // When no underlying was set, the symbol read at start is written back, so closing early does
    // not lose it.
    state.Underlying = current.Underlying ? std::optional<std::string>(current.Underlying->Symbol) : pendingUnderlying_;
    state.StrikesEachSide = service_.StrikesEachSide();
    OptionChainWindowState::Write(statePath_, state);
}

}  // namespace vc::app::chains
