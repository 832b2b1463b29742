#pragma once
// The texts of the trade diary: ratios, holding times, percentages, dates and trade counts.

#include <chrono>
#include <cstdint>

#include <QString>

#include "Core/Journal/JournalSummary.h"

namespace vc::app::diary {

class DiaryTexts {
public:
    // "∞" for an infinite ratio, else two decimals (invariant).
    static QString Ratio(double value);
    // "2h 05m" from one hour on, else "4m 07s".
    static QString Hold(core::journal::HoldDuration hold);
    // A fraction as a percentage with one decimal (invariant): "66.7 %".
    static QString PercentOneDecimal(double fraction);
    // A fraction as a whole percentage, invariant or Spanish: "67 %".
    static QString WholePercent(double fraction, bool spanish = false);
    // "1 trade", "3 trades".
    static QString Trades(std::int64_t count);
    // Signed and plain money in dollars with cents (the mask while amounts are hidden).
    static QString Signed(double amount);
    static QString Plain(double amount);
    // "dd/MM" and "dd/MM/yyyy".
    static QString DayMonth(std::chrono::year_month_day date);
    static QString DayMonthYear(std::chrono::year_month_day date);
};

}  // namespace vc::app::diary
