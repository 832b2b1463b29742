/*
 * Turns the diary's numbers, durations and dates into display text. Number formats and money
 * masking are left to the core helpers, while holding times, dates and trade counts are put
 * together here. The functions keep no state of their own.
 */
#include "App/Diary/DiaryTexts.h"

#include <cmath>

#include "Core/Brokers/Money.h"
#include "Core/Common/NumberFormat.h"

namespace vc::app::diary {

using core::brokers::Money;
using core::common::FormatNumber;
using core::common::NumberCulture;

QString DiaryTexts::Ratio(double value) {
    // Tested first so that an infinite ratio, of either sign, does not reach the number formatter.
    if (std::isinf(value)) return QStringLiteral("∞");
    return QString::fromStdString(FormatNumber(value, "F2"));
}

QString DiaryTexts::Hold(core::journal::HoldDuration hold) {
    using namespace std::chrono;
    // Fractions of a second are cut off. 7500 s gives 2 h and 1500 s left, so "2h 05m"; 247 s
    // gives "4m 07s"; 3599 s still reads "59m 59s".
    const auto total = duration_cast<seconds>(hold).count();
    if (total >= 3600)
        return QStringLiteral("%1h %2m").arg(total / 3600).arg(total % 3600 / 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1m %2s").arg(total / 60).arg(total % 60, 2, 10, QLatin1Char('0'));
}

QString DiaryTexts::PercentOneDecimal(double fraction) { return QString::fromStdString(FormatNumber(fraction, "P1")); }

// The value is a fraction, not a percentage: 0.25 stands for 25 %.
QString DiaryTexts::WholePercent(double fraction, bool spanish) {
    return QString::fromStdString(
        FormatNumber(fraction, "P0", spanish ? NumberCulture::Spanish : NumberCulture::Invariant));
}

QString DiaryTexts::Trades(std::int64_t count) {
    return count == 1 ? QStringLiteral("1 trade") : QStringLiteral("%1 trades").arg(count);
}

QString DiaryTexts::Signed(double amount) { return QString::fromStdString(Money::Signed(amount, "USD", 2)); }

QString DiaryTexts::Plain(double amount) { return QString::fromStdString(Money::Plain(amount, "USD", 2)); }

QString DiaryTexts::DayMonth(std::chrono::year_month_day date) {
    return QStringLiteral("%1/%2")
        .arg(static_cast<unsigned>(date.day()), 2, 10, QLatin1Char('0'))
        .arg(static_cast<unsigned>(date.month()), 2, 10, QLatin1Char('0'));
}

// Builds on DayMonth, with the year padded to four digits.
QString DiaryTexts::DayMonthYear(std::chrono::year_month_day date) {
    return DayMonth(date) + QStringLiteral("/%1").arg(static_cast<int>(date.year()), 4, 10, QLatin1Char('0'));
}

}  // namespace vc::app::diary
