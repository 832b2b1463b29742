#pragma once
// The day of one watchlist instrument enlarged: symbol, description, price and change over the
// day line chart, following the quotes service. At most one window per symbol. UI thread only.

#include <map>
#include <string>

#include <QPointer>
#include <QWidget>

#include <boost/signals2/connection.hpp>

#include "Core/Market/Instrument.h"

class QLabel;

namespace vc::ibkr {
class QuotesService;
}

namespace vc::app::panel {

class DayLineChart;

class DayChartWindow final : public QWidget {
public:
    static constexpr int DefaultWidth = 1100, DefaultHeight = 560;
    static constexpr int MinimumWidth = 520, MinimumHeight = 300;

    // Brings the symbol's open window to the front, or opens a new one (owned by `parent` when
    // given) centred over the parent.
    static DayChartWindow* ShowFor(ibkr::QuotesService& service, const core::market::Instrument& instrument,
                                   QWidget* parent);
    // The open window of a symbol; null when none.
    static DayChartWindow* OpenFor(const std::string& symbol);

    ~DayChartWindow() override;

    // Reads the service's published quote and day points.
    void Refresh();

    const QLabel* PriceLabel() const noexcept { return price_; }
    const QLabel* ChangeLabel() const noexcept { return change_; }
    DayLineChart* Chart() const noexcept { return chart_; }

private:
    DayChartWindow(ibkr::QuotesService& service, core::market::Instrument instrument, QWidget* parent);

    ibkr::QuotesService& service_;
    const core::market::Instrument instrument_;
    QLabel* price_ = nullptr;
    QLabel* change_ = nullptr;
    DayLineChart* chart_ = nullptr;
    boost::signals2::scoped_connection changed_;
};

}  // namespace vc::app::panel
