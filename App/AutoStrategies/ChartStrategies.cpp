/*
 * Shows a chart's strategies as rows of widgets and turns clicks into calls on the strategy list.
 * Data goes one way: a click or an accepted dialog changes the list or a manager, the list's
 * change callback runs Rebuild, and the rows are made anew from the list's row views. Rows
 * therefore keep no state of their own. Dialogs and the change callback can finish late, so they
 * hold a weak reference to alive_ and check it before touching this object.
 */
#include "App/AutoStrategies/ChartStrategies.h"

#include <algorithm>

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "App/AutoStrategies/QtStrategyTimer.h"
#include "App/AutoStrategies/StrategyCatalogDialog.h"
#include "App/AutoStrategies/StrongObSettingsDialog.h"
#include "App/Widgets/ButtonIcons.h"
#include "App/Utf8.h"

namespace vc::app::autostrategies {

namespace {

namespace asio = boost::asio;
using core::autostrategies::AutoStrategySettings;
using core::strategies::ChartStrategyList;
using core::strategies::StrategyRowView;

}  // namespace

ChartStrategies::ChartStrategies(Inputs inputs) : inputs_(std::move(inputs)) {
    Manager::Services services;
    services.Ui = inputs_.Ui;
    // An empty factory from the caller is replaced here, so the list is always given the chosen or
    // the toolkit timer.
    services.Timer = inputs_.Timer ? inputs_.Timer : QtStrategyTimer::Factory();
    list_ = std::make_unique<ChartStrategyList>(inputs_.StorePath, inputs_.Chart, inputs_.Funds, inputs_.Log,
                                                inputs_.Clock, inputs_.FastMode, services,
                                                [this, alive = std::weak_ptr<bool>(alive_)] {
                                                    // The callback holds alive_ weakly: once the
                                                    // destructor has reset it, a late change no longer
                                                    // reaches this object.
                                                    if (!alive.expired()) Rebuild();
                                                });
    // Shows the strategies the list already holds after construction, without waiting for a first
    // change.
    Rebuild();
}

ChartStrategies::~ChartStrategies() {
    // Reset before anything else, so that every callback still pending finds its weak reference
    // expired.
    alive_.reset();
    // The rows call into this list: they go with it.
    ClearHost();
}

void ChartStrategies::ClearHost() {
    QVBoxLayout* host = inputs_.Host;
    if (!host) return;
    // takeAt hands over the layout item but not its widget, so the two are freed separately. The
    // loop ends when takeAt gives null on an empty layout.
    while (QLayoutItem* item = host->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // A rebuild may be started by a click on a button inside this very row, so the widget
            // is hidden now and deleted only when control is back in the event loop.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

// Runs as a chain of callbacks: catalogue, refusal check, settings dialog, second refusal check,
// add. It returns at once, and a cancelled dialog ends the chain with nothing added.
void ChartStrategies::OpenCatalogAsync() {
    QWidget* owner = inputs_.Owner ? inputs_.Owner() : nullptr;
    if (!owner) return;
    StrategyCatalogDialog::ShowAsync(owner, [this, alive = std::weak_ptr<bool>(alive_)](std::optional<std::string> key) {
        if (alive.expired() || !key) return;
        // Asked again, since the window may have changed or gone while the catalogue was open.
        QWidget* owner = inputs_.Owner ? inputs_.Owner() : nullptr;
        if (!owner) return;
        if (Refused(*key)) return;
        // Only the kind is set; the other fields keep their defaults as the dialog's starting
        // values.
        AutoStrategySettings settings;
        settings.Strategy = *key;
        StrongObSettingsDialog::ShowAsync(
            owner, settings, true, [this](const auto& ob) { return list_->ApplyOb(ob); },
            [this, alive](std::optional<AutoStrategySettings> accepted) {
                if (alive.expired() || !accepted) return;
                // One of the kind may have come while the dialog was open.
                if (Refused(accepted->Strategy.value_or(std::string()))) return;
                list_->Add(*accepted);  // saved; the rows follow
            },
            inputs_.Picker);
    });
}

// True means the caller must stop. The reason is logged here, so callers add no message of their
// own.
bool ChartStrategies::Refused(std::string_view key) {
    const std::optional<std::string> refusal = list_->RefusalToAdd(key);
    if (refusal && inputs_.Log) inputs_.Log(*refusal);
    return refusal.has_value();
}

void ChartStrategies::ConfigureAsync(Manager* manager) {
    QWidget* owner = inputs_.Owner ? inputs_.Owner() : nullptr;
    if (!owner || !manager) return;
    StrongObSettingsDialog::ShowAsync(
        owner, manager->CurrentSettings(), false, [this](const auto& ob) { return list_->ApplyOb(ob); },
        [this, manager, alive = std::weak_ptr<bool>(alive_)](std::optional<AutoStrategySettings> accepted) {
            if (alive.expired() || !accepted) return;
            // The strategy may have been removed while the dialog was open.
            const auto& managers = list_->Managers();
            // The pointer is only compared, not followed, until it is found in the list; a manager
            // removed meanwhile may already be destroyed.
            if (std::ranges::none_of(managers, [manager](const auto& m) { return m.get() == manager; })) return;
            manager->Update(*accepted);
        },
        inputs_.Picker);
}

void ChartStrategies::RemoveAsync(Manager* manager) {
    // Starts the coroutine on the UI executor and returns at once; nothing waits for its end.
    asio::co_spawn(inputs_.Ui, list_->RemoveAsync(manager), asio::detached);
}

void ChartStrategies::ResetForReplayAsync() {
    asio::co_spawn(inputs_.Ui, list_->ResetForReplayAsync(), asio::detached);
}

void ChartStrategies::Rebuild() {
    ClearHost();
    QVBoxLayout* host = inputs_.Host;
    // The host was cleared first, so removing the last strategy also takes the header away.
    if (!host || list_->Managers().empty()) return;
    auto* header = new QLabel(Q(ChartStrategyList::HeaderText));
    header->setObjectName(QStringLiteral("strategiesHeader"));
    header->setStyleSheet(QStringLiteral("color: rgb(128, 128, 128);"));
    host->addWidget(header);
    header->show();
    for (const auto& manager : list_->Managers()) {
        QWidget* row = RowFor(*manager);
        host->addWidget(row);
        row->show();
    }
}

QWidget* ChartStrategies::RowFor(const Manager& manager) {
    const StrategyRowView view = list_->RowOf(manager);
    // The buttons call methods that change the manager, hence the cast. They keep this raw
    // pointer, so a row must not outlive its manager.
    Manager* target = const_cast<Manager*>(&manager);
    auto* row = new QWidget();
    row->setObjectName(QStringLiteral("strategyRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto* dot = new QFrame();
    dot->setObjectName(QStringLiteral("strategyDot"));
    dot->setFixedSize(8, 8);
    // The selector by object name keeps the style on the dot itself, and a radius of 4 turns the 8
    // by 8 square into a circle.
    dot->setStyleSheet(QStringLiteral("#strategyDot { background: %1; border-radius: 4px; }").arg(Q(view.DotColor)));
    layout->addWidget(dot, 0, Qt::AlignVCenter);

    auto* summary = new QLabel(QString::fromStdString(view.Summary));
    summary->setObjectName(QStringLiteral("strategySummary"));
    summary->setMinimumWidth(110);
    layout->addWidget(summary, 0, Qt::AlignVCenter);

    auto* status = new QLabel();
    status->setObjectName(QStringLiteral("strategyStatus"));
    QFont font = status->font();
    font.setPixelSize(11);
    status->setFont(font);
    status->setMaximumWidth(StatusWidth);
    const QString full = QString::fromStdString(view.StatusText);
    // Text wider than StatusWidth is cut with an ellipsis, measured with the same 11-pixel font
    // the label uses. The uncut text stays readable in the "fullText" property.
    status->setText(QFontMetrics(font).elidedText(full, Qt::ElideRight, StatusWidth));
    status->setProperty("fullText", full);
    status->setStyleSheet(QStringLiteral("color: %1;").arg(Q(view.StatusColor)));
    status->setToolTip(QString::fromStdString(view.Tooltip));
    layout->addWidget(status, 0, Qt::AlignVCenter);

    QPushButton* play = SymbolButton(PlayIcon, QStringLiteral("Play: empieza a colocar órdenes en este gráfico"));
    play->setObjectName(QStringLiteral("strategyPlay"));
    play->setEnabled(view.PlayEnabled);
    // With the button as context object, the connection ends when the button is deleted.
    QObject::connect(play, &QPushButton::clicked, play, [target] { target->Play(); });
    QPushButton* stop = SymbolButton(StopIcon, QStringLiteral("Stop: cancela las entradas pendientes y deja de operar "
                                                              "(las posiciones abiertas conservan su stop y objetivo)"));
    stop->setObjectName(QStringLiteral("strategyStop"));
    stop->setEnabled(view.StopEnabled);
    QObject::connect(stop, &QPushButton::clicked, stop, [this, stop, target] {
        // Disabled at once so that a second click cannot start another stop while the coroutine
        // runs; the next rebuild sets the state from the row view again.
        stop->setEnabled(false);
        asio::co_spawn(inputs_.Ui, target->StopAsync("parada"), asio::detached);
    });
    QPushButton* settings = SymbolButton(SettingsIcon, QStringLiteral("Ajustes"));
    settings->setObjectName(QStringLiteral("strategySettings"));
    QObject::connect(settings, &QPushButton::clicked, settings, [this, target] { ConfigureAsync(target); });
    QPushButton* remove = SymbolButton(RemoveIcon, QStringLiteral("Quitar del gráfico"));
    remove->setObjectName(QStringLiteral("strategyRemove"));
    QObject::connect(remove, &QPushButton::clicked, remove, [this, target] { RemoveAsync(target); });
    for (QPushButton* button : {play, stop, settings, remove}) layout->addWidget(button, 0, Qt::AlignVCenter);
    // The stretch takes the spare width, keeping everything packed to the left.
    layout->addStretch(1);
    return row;
}

QPushButton* ChartStrategies::SymbolButton(std::string_view iconPath, const QString& tooltip) {
    auto* button = new QPushButton();
    button->setMinimumSize(24, 22);
    // Inside a dialog a button is auto-default unless told otherwise, and Enter could then press
    // it.
    button->setAutoDefault(false);
    button->setStyleSheet(QStringLiteral("QPushButton { padding: 4px; background: transparent; border: none; }"));
    ButtonIcons::WithIcon(button, Q(iconPath));
    button->setToolTip(tooltip);
    return button;
}

}  // namespace vc::app::autostrategies
