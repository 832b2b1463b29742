#pragma once
// The trade diary: the closed trades of the journal for a period and, optionally, chosen accounts
// and instruments: summary cards, the cumulative or daily result, detailed statistics, a month
// calendar (which ignores the period but honours the filters), a table per instrument and bars by
// entry hour and by weekday. Gross amounts in dollars, without commissions; days in the local
// zone. UI thread only; the journal's Changed only posts a refresh. A trade whose time is not a
// number or lies outside the years 1 to 9999 is left out (logged once).

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <QWidget>
#include <boost/signals2/connection.hpp>

#include "Core/Brokers/ClosedTrade.h"
#include "Core/Common/TimeZones.h"

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace vc::core::journal {
class TradeJournal;
}

namespace vc::app::diary {

class DiaryBarChart;
class DiaryLineChart;
class DiarySelectionButton;

class DiaryWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int DefaultWidth = 1180;
    static constexpr int DefaultHeight = 860;
    static constexpr int MinimumWidth = 760;
    static constexpr int ThisMonth = 2;  // the period selected at first
    static constexpr std::array<std::string_view, 7> PeriodLabels = {
        "Hoy", "Esta semana", "Este mes", "Mes anterior", "Últimos 30 días", "Este año", "Todo"};
    static constexpr std::array<std::string_view, 12> MonthNames = {
        "enero", "febrero", "marzo", "abril", "mayo", "junio",
        "julio", "agosto", "septiembre", "octubre", "noviembre", "diciembre"};
    static constexpr std::string_view EmptyJournalText =
        "Aún no hay trades cerrados. Los que cierres desde VeltranoCharts, en real o en simulación, aparecerán aquí.";
    static constexpr std::string_view FailureText = "No se pudo dibujar el diario: ";

    // Where days are reckoned and which day is today.
    struct Clock {
        core::common::TimeZone Zone;
        std::function<std::chrono::year_month_day()> Today;
    };
    // The local zone and the local date now.
    static Clock LocalClock();

    // The first and last day of a period (absent: no bound).
    struct Period {
        std::optional<std::chrono::year_month_day> From;
        std::optional<std::chrono::year_month_day> To;
        bool operator==(const Period&) const = default;
    };
    static Period PeriodRange(int index, std::chrono::year_month_day today);

    explicit DiaryWindow(std::shared_ptr<core::journal::TradeJournal> journal,
                         std::optional<Clock> clock = std::nullopt, QWidget* parent = nullptr);
    ~DiaryWindow() override;

    // Reads the journal again and rebuilds the content; a refresh asked for while one runs is
    // dropped.
    void Refresh();

    QComboBox* PeriodSelector() const noexcept { return period_; }
    DiarySelectionButton* AccountsFilter() const noexcept { return accounts_; }
    DiarySelectionButton* InstrumentsFilter() const noexcept { return instruments_; }
    QPushButton* RefreshButton() const noexcept { return refresh_; }
    QLabel* SummaryText() const noexcept { return summary_; }
    QComboBox* ModeSelector() const noexcept { return mode_; }
    DiaryLineChart* LineChart() const noexcept { return line_; }
    DiaryBarChart* DailyChart() const noexcept { return daily_; }
    QWidget* Content() const;
    std::chrono::year_month ShownMonth() const noexcept { return shownMonth_; }
    // Moves the calendar to a month and refreshes.
    void ShowMonth(std::chrono::year_month month);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildLayout();
    QWidget* BuildContent(const std::vector<core::brokers::ClosedTrade>& period,
                          const std::vector<core::brokers::ClosedTrade>& allTime, bool journalEmpty);
    QWidget* BuildCalendar(const std::vector<core::brokers::ClosedTrade>& allTime);
    void SetContent(QWidget* content);

    std::shared_ptr<core::journal::TradeJournal> journal_;
    Clock clock_;
    boost::signals2::scoped_connection journalChanged_;

    QComboBox* period_ = nullptr;
    DiarySelectionButton* accounts_ = nullptr;
    DiarySelectionButton* instruments_ = nullptr;
    QPushButton* refresh_ = nullptr;
    QLabel* summary_ = nullptr;
    QComboBox* mode_ = nullptr;
    QStackedWidget* charts_ = nullptr;
    DiaryLineChart* line_ = nullptr;
    DiaryBarChart* daily_ = nullptr;
    QScrollArea* scroll_ = nullptr;

    std::chrono::year_month shownMonth_;
    bool refreshing_ = false;
    bool loggedUnusableTimes_ = false;
};

}  // namespace vc::app::diary
