#pragma once
// The trading panel beside a chart: the column of controls from which the user picks where
// orders go, arms order sending, sets contracts and bracket distances and trades. The work is the
// panel model's; this widget shows its view, hands it the boxes and the clicks, runs its two timers
// (1 s: open result and break-even watch; 250 ms: the chart's quote into the simulated account)
// and answers its questions with the window's dialogs. UI thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QFrame>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "Core/Panel/PanelView.h"
#include "Core/Panel/TradingPanelModel.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;
class QVBoxLayout;

namespace vc::app::connections {
class IbkrConnection;
class RithmicConnection;
}  // namespace vc::app::connections

namespace vc::app::trading {

struct TradingPanelInputs {
    connections::IbkrConnection* Ibkr = nullptr;
    connections::RithmicConnection* Rithmic = nullptr;  // none: no "Rithmic" destination
    core::panel::TradingPanelModel::QuoteProvider Quotes;
    core::panel::TradingDestinations* Destinations = nullptr;
    // Where the panel's coroutines run; the UI thread (through this panel) when empty.
    boost::asio::any_io_executor Ui;
    // Stand-ins of the connections and sessions (tests); made over the connection when null.
    std::shared_ptr<core::panel::IPanelLinks> Links;
    std::shared_ptr<core::panel::IPanelSessionFactory> Factory;
    // The window's questions; the dialogs over the panel's window when unset.
    std::optional<core::panel::PanelHooks> Hooks;
    std::shared_ptr<core::common::MonotonicClock> Clock;
    // The positions a stop of the program protected (TradingPanelModel::Services::Protections).
    std::shared_ptr<core::panel::ProtectedPositions> Protections;
};

class TradingPanel final : public QFrame {
    Q_OBJECT
public:
    static constexpr int PanelWidth = 280;

    using Inputs = TradingPanelInputs;

    explicit TradingPanel(Inputs inputs, QWidget* parent = nullptr);
    ~TradingPanel() override;

    core::panel::TradingPanelModel& Model() const noexcept { return *model_; }
    void ApplyPreferences(const core::settings::Preferences& preferences);
    // Stops the timers and takes the session at once; the returned work closes it and may run
    // after the panel is gone.
    boost::asio::awaitable<void> ShutDownAsync();
    // Starts ShutDownAsync on the panel's executor without waiting.
    void ShutDown();
    // Asked when the user picks another entry of the destination box: `proceed` makes the change,
    // `keep` shows the entry the panel keeps. Unset: the change is made at once.
    using DestinationGuard = std::function<void(int index, std::function<void()> proceed, std::function<void()> keep)>;
    void SetDestinationGuard(DestinationGuard guard) { destinationGuard_ = std::move(guard); }

    // Controls (tests and the window's hotkeys).
    QPushButton* TradeButton(int index) const { return trade_.at(static_cast<std::size_t>(index)); }
    QPushButton* BreakEvenButton() const noexcept { return breakEven_; }
    QPushButton* CloseAllButton() const noexcept { return closeAll_; }
    QPushButton* Toggle() const noexcept { return toggle_; }
    QComboBox* Selector() const noexcept { return selector_; }
    QSpinBox* ContractsBox() const noexcept { return contracts_; }
    QSpinBox* OffsetBox() const noexcept { return offset_; }
    QSpinBox* TriggerBox() const noexcept { return trigger_; }
    QSpinBox* StopBox() const noexcept { return stop_; }
    QSpinBox* TargetBox() const noexcept { return target_; }
    QCheckBox* BracketBox() const noexcept { return bracket_; }
    QWidget* StopTargetRows() const noexcept { return stopTargetRows_; }
    QLabel* StatusTitle() const noexcept { return title_; }
    QLabel* PositionLine() const noexcept { return position_; }
    QLabel* ResultLine() const noexcept { return result_; }
    QLabel* MessageLine() const noexcept { return message_; }
    QWidget* OrderList() const noexcept { return orderList_; }

Q_SIGNALS:
    void BracketEnabledChanged(bool enabled);

private:
    QWidget* Row(const QString& label, QWidget* control, const QString& tooltip = {});
    QPushButton* MakeTradeButton(const QString& text, std::string_view background, const QString& icon,
                                 const QString& tooltip);
    void BuildControls();
    void Wire();
    void PushInputs();
    void ShowInputs();
    void ShowChoices();
    void ShowView();
    core::panel::PanelHooks WindowHooks();

    boost::asio::any_io_executor executor_;
    std::unique_ptr<core::panel::TradingPanelModel> model_;
    QLabel* title_ = nullptr;
    QFrame* chip_ = nullptr;
    QComboBox* selector_ = nullptr;
    QPushButton* toggle_ = nullptr;
    QSpinBox* contracts_ = nullptr;
    QSpinBox* offset_ = nullptr;
    QSpinBox* trigger_ = nullptr;
    QCheckBox* bracket_ = nullptr;
    QWidget* stopTargetRows_ = nullptr;
    QSpinBox* stop_ = nullptr;
    QSpinBox* target_ = nullptr;
    std::vector<QPushButton*> trade_;
    QPushButton* breakEven_ = nullptr;
    QPushButton* closeAll_ = nullptr;
    QLabel* position_ = nullptr;
    QLabel* result_ = nullptr;
    QWidget* orderList_ = nullptr;
    QVBoxLayout* orderRows_ = nullptr;
    QLabel* message_ = nullptr;
    QTimer* second_ = nullptr;
    QTimer* quoteTimer_ = nullptr;
    DestinationGuard destinationGuard_;
    bool suppressSelection_ = false;
    bool applyingPreferences_ = false;
    bool showingInputs_ = false;
    std::optional<core::panel::PanelView> shown_;
    struct OrderWidgets {
        QLabel* Text = nullptr;
        QPushButton* Cancel = nullptr;
    };
    std::vector<OrderWidgets> orderWidgets_;
    std::vector<core::panel::OrderRowView> shownOrders_;
    bool ordersShown_ = false;
};

}  // namespace vc::app::trading
