#pragma once
// The results of a backtest in the backtest window's right column: a wrap of cards with the key
// figures, the equity curve with its caption, and tabs of statistics by month, Madrid hour and
// side and of the trades. It formats what the engine computed. UI thread.

#include <string>
#include <vector>

#include <QColor>
#include <QStringList>
#include <QWidget>

#include "Core/Replay/PeriodStats.h"
#include "Core/Replay/ReplayResult.h"
#include "Core/Replay/ReplaySettings.h"
#include "Core/Replay/ReplayTrade.h"

class QTabWidget;

namespace vc::app::replay {

class EquityCurve;

class ReplayResultsView final : public QWidget {
public:
    static const QColor Muted;
    static const QColor Gain;
    static const QColor Loss;

    explicit ReplayResultsView(QWidget* parent = nullptr);

    // Cards, curve and tabs of the result; the first tab selected.
    void Show(const core::replay::ReplayResult& result, const core::replay::ReplaySettings& settings);

    // The run's one-line summary for the status text; days that could not be replayed are counted.
    static std::string Summary(const core::replay::ReplayResult& result);

    // "−1,235 $", "0 $", "+2,500 $": the sign (U+2212 for a loss), whole dollars with "," groups.
    static std::string Money(double dollars);

    // White unless coloured; then gain above 0, loss below 0, white at 0.
    static QColor ValueColour(bool coloured, double sign);

    void Card(const QString& title, const QString& value, bool coloured, double sign);

    static QWidget* TableRow(const QStringList& cells, bool header, bool coloured, double sign);
    static QWidget* PeriodTable(const std::vector<core::replay::PeriodStats>& periods);
    // The trades by entry time, earliest first; rows are painted as they come into view.
    static QWidget* TradeList(std::vector<core::replay::ReplayTrade> trades);

    QWidget* CardsArea() const noexcept { return cards_; }
    EquityCurve* Curve() const noexcept { return curve_; }
    QTabWidget* Tabs() const noexcept { return tabs_; }

private:
    QWidget* cards_ = nullptr;
    EquityCurve* curve_ = nullptr;
    QTabWidget* tabs_ = nullptr;
};

}  // namespace vc::app::replay
