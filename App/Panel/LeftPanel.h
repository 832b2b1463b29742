#pragma once
// The main window's left column: in tabs the accounts, positions, working orders, closed trades
// and alerts (and, when given, the strategies and copy-group tabs), below them the week's macro
// calendar with its three filters, at the bottom the watchlist section, in stacked sections whose
// heights the user drags. The trading lists are rebuilt every second and whenever a source
// reports a change; the calendar when the calendar service changes, when a filter changes and
// every 30th second. Sources reporting on other threads are posted to the UI thread. UI thread
// only; the table builders are the panel's static operations.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QFrame>
#include <QPointer>

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include "App/Panel/LeftPanelTables.h"
#include "Core/Common/TimeZones.h"
#include "Core/Macro/MacroEvent.h"

class QCheckBox;
class QPushButton;

namespace vc::core::alerts {
class AlertLog;
}
namespace vc::core::chart {
struct ChartSnapshot;
}
namespace vc::core::common {
class IUiDispatcher;
}
namespace vc::core::journal {
class TradeJournal;
}
namespace vc::core::panel {
struct TradingDestinations;
}
namespace vc::app::connections {
class IbkrConnection;
class RithmicConnection;
}  // namespace vc::app::connections
namespace vc::app::trading {
class TradingPanel;
}

namespace vc::app::panel {

class MacroCalendarService;
class PanelTabs;
class StackedSections;

struct LeftPanelInputs {
    connections::IbkrConnection* Ibkr = nullptr;
    trading::TradingPanel* Trading = nullptr;
    // The bid and ask for open results until the trading panel has valued its position: the
    // window's main engine's latest snapshot.
    std::function<std::shared_ptr<const core::chart::ChartSnapshot>()> LatestSnapshot;
    core::alerts::AlertLog* Alerts = nullptr;
    core::panel::TradingDestinations* Destinations = nullptr;  // optional
    connections::RithmicConnection* Rithmic = nullptr;         // optional
    std::shared_ptr<core::journal::TradeJournal> Journal;      // optional
    // Tabs and the watchlist made by their own components; none: not shown.
    QWidget* StrategiesTab = nullptr;   // "Estrategias"
    QWidget* CopyGroupsTab = nullptr;   // "Grupos", after "Estrategias"
    QWidget* Watchlist = nullptr;       // bottom section
    // The process's calendar service when null.
    MacroCalendarService* Calendar = nullptr;
    // The UI thread's dispatcher and timer; the Qt one when null.
    std::shared_ptr<core::common::IUiDispatcher> Dispatcher;
    // Epoch seconds now; the system clock when unset.
    std::function<double()> Now;
    // The zone of the times shown; the computer's when none.
    std::optional<core::common::TimeZone> Zone;
};

class LeftPanel final : public QFrame, public LeftPanelTables {
    Q_OBJECT
public:
    static constexpr int PanelWidth = 460;
    static constexpr int MaxTradeRows = 200;
    static constexpr int CalendarEveryTicks = 30;

    explicit LeftPanel(LeftPanelInputs inputs, QWidget* parent = nullptr);
    ~LeftPanel() override;

    // Stored preferences: nothing when the box already shows the value; else the box is set
    // without raising its event and the calendar is filled.
    void SetHighImpactOnly(bool on);
    void SetShowPast(bool on);
    void SetUnitedStatesOnly(bool on);

    // Rebuilds the accounts, positions, orders and trades lists.
    void Refresh();
    void FillAlerts();
    void FillCalendar();
    // Stops the timer and drops every subscription (the window closes); nothing subscribes again.
    void Detach();

    // Raised after a user toggle with the box's new state.
    boost::signals2::signal<void(bool)> HighImpactOnlyChanged;
    boost::signals2::signal<void(bool)> ShowPastChanged;
    boost::signals2::signal<void(bool)> UnitedStatesOnlyChanged;

    // Controls (tests and the window).
    PanelTabs* Tabs() const noexcept { return tabs_; }
    StackedSections* Sections() const noexcept { return sections_; }
    enum List { Accounts, Positions, Orders, Trades, Alerts, Calendar, ListCount };
    QWidget* ListOf(List list) const { return lists_.at(static_cast<std::size_t>(list)); }
    ColumnWidths& WidthsOf(List list) { return widths_.at(static_cast<std::size_t>(list)); }
    QCheckBox* HighImpactBox() const noexcept { return highImpact_; }
    QCheckBox* UnitedStatesBox() const noexcept { return unitedStates_; }
    QCheckBox* PastBox() const noexcept { return past_; }
    QPushButton* ClearAlertsButton() const noexcept { return clearAlerts_; }
    int CalendarTicks() const noexcept { return calendarTicks_; }
    double OpenedAt() const noexcept { return openedAt_; }
    // One tick of the refresh timer.
    void OnTimer();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildLayout();
    QWidget* BuildAlertsTab();
    QWidget* BuildCalendarSection();
    void Wire();
    void FillAccounts();
    void FillPositions();
    void FillOrders();
    void FillTrades();
    // The chart snapshot whose bid and ask value the position: the one the trading panel valued it
    // at, so that the lists read what the panel and the chart read; the newest one before that.
    std::shared_ptr<const core::chart::ChartSnapshot> QuoteOfPositions();
    void SetFilter(QCheckBox* box, bool on);
    void OnFilterToggled(QCheckBox* box, boost::signals2::signal<void(bool)>& event);
    void OpenEventDialog(const core::macro::MacroEvent& event);
    double Now() const;
    // Posts `work` to the UI thread; dropped once the panel is gone.
    void Post(std::function<void()> work);
    void PostRefresh();

    LeftPanelInputs inputs_;
    MacroCalendarService* calendar_;
    std::shared_ptr<core::common::IUiDispatcher> dispatcher_;
    core::common::TimeZone zone_;
    std::shared_ptr<bool> alive_;
    std::vector<QWidget*> lists_;
    std::vector<ColumnWidths> widths_;
    PanelTabs* tabs_ = nullptr;
    StackedSections* sections_ = nullptr;
    QCheckBox* highImpact_ = nullptr;
    QCheckBox* unitedStates_ = nullptr;
    QCheckBox* past_ = nullptr;
    QPushButton* clearAlerts_ = nullptr;
    double openedAt_ = 0;
    int calendarTicks_ = 0;
    bool suppressFilterEvents_ = false;
    std::string valuedResult_;  // the panel's open result the position rows were last filled with
    bool detached_ = false;
    std::atomic<bool> refreshPosted_{false};
    std::vector<core::macro::MacroEvent> shownEvents_;
    std::vector<boost::signals2::scoped_connection> subscriptions_;
    QMetaObject::Connection calendarChanged_;
};

}  // namespace vc::app::panel
