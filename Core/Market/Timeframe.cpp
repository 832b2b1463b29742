#include "Core/Market/Timeframe.h"

#include <cmath>
#include <mutex>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "Core/Common/Calendar.h"
#include "Core/Common/Errors.h"
#include "Core/Common/Numeric.h"
#include "Core/Common/TimeZones.h"

namespace vc::core::market {

namespace {

using namespace std::chrono;

// The session [open, next open) that holds t, remembered per thread: candle aggregation asks for
// times of the same session again and again.
struct SessionWindow {
    double open = 1;
    double next = 0;  // empty until the first computation
    local_days openDay{};
};

const SessionWindow& SessionOf(double t) {
    thread_local SessionWindow cached;
    if (t >= cached.open && t < cached.next) return cached;
    common::CheckCalendarSeconds(t);
    const common::TimeZone& ny = Timeframe::ExchangeTimeZone();
    const auto local = ny.ToLocal(sys_seconds{seconds{static_cast<long long>(std::floor(t))}});
    local_days day = floor<days>(local);
    if (local - day < hours{Timeframe::SessionOpenHour}) day -= days{1};
    const auto openLocal = local_seconds{day} + hours{Timeframe::SessionOpenHour};
    cached.open = static_cast<double>(ny.ToUtc(openLocal).time_since_epoch().count());
    cached.next = static_cast<double>(ny.ToUtc(openLocal + days{1}).time_since_epoch().count());
    cached.openDay = day;
    return cached;
}

// The week [open, next open) that holds t: from the Monday session of t's trading week, which
// opens on Sunday at 18:00 New York time. Remembered per thread like the session.
const SessionWindow& WeekOf(double t) {
    thread_local SessionWindow cached;
    if (t >= cached.open && t < cached.next) return cached;
    const sys_days trading{Timeframe::TradingDate(t)};
    const unsigned isoDay = weekday{trading}.iso_encoding();  // Monday 1 … Sunday 7
    const sys_days monday = trading - days{isoDay - 1};
    cached.open = Timeframe::SessionOpenOf(year_month_day{monday});
    cached.next = Timeframe::SessionOpenOf(year_month_day{monday + days{7}});
    cached.openDay = local_days{monday.time_since_epoch() - days{1}};
    return cached;
}

// t - (t mod s) with the truncating remainder. For times from 1970 on this is floor(t / s) * s,
// computed without fmod (which costs more than the rest of a tick's work): the quotient of the
// division may be off by one near a boundary, and the product of whole numbers below 2^53 is exact,
// so one correction step gives the same result as the remainder form.
double EpochAligned(double t, int seconds) {
    const double s = seconds;
    if (!(t >= 0 && t < 9.0e15)) return t - std::fmod(t, s);
    double aligned = std::floor(t / s) * s;
    if (aligned > t) aligned -= s;
    else if (aligned + s <= t) aligned += s;
    return aligned;
}

}  // namespace

const common::TimeZone& Timeframe::ExchangeTimeZone() {
    static const common::TimeZone zone = [] {
        for (std::string_view name : {"America/New_York", "Eastern Standard Time"})
            if (auto z = common::TimeZone::Find(name)) return *z;
        throw common::Error(
            "La base de datos de zonas horarias no tiene \"America/New_York\": no se pueden alinear las velas");
    }();
    return zone;
}

double Timeframe::LatestSessionOpen(double t) { return SessionOf(t).open; }

year_month_day Timeframe::TradingDate(double t) { return year_month_day{sys_days{(SessionOf(t).openDay + days{1}).time_since_epoch()}}; }

double Timeframe::SessionOpenOf(year_month_day tradingDate) {
    const local_days day{sys_days{tradingDate}.time_since_epoch() - days{1}};
    const auto openLocal = local_seconds{day} + hours{SessionOpenHour};
    return static_cast<double>(ExchangeTimeZone().ToUtc(openLocal).time_since_epoch().count());
}

double Timeframe::OpenTime(double t) const {
    if (Code == "D1") return LatestSessionOpen(t);
    if (Code == "W1") return WeekOf(t).open;
    const double aligned = EpochAligned(t, Seconds);
    if (Seconds <= 900) return aligned;
    const double sessionOpen = LatestSessionOpen(t);
    return aligned > sessionOpen ? aligned : sessionOpen;
}

double Timeframe::NextOpenTime(double t) const {
    if (Code == "D1") return SessionOf(t).next;
    if (Code == "W1") return WeekOf(t).next;
    const double next = EpochAligned(t, Seconds) + Seconds;
    if (Seconds <= 900) return next;
    const double nextSession = SessionOf(t).next;
    return next < nextSession ? next : nextSession;
}

std::string Timeframe::IbDuration(int historyDays) {
    if (historyDays <= 365) return fmt::format("{} D", historyDays);
    return fmt::format("{} Y", static_cast<long long>(common::RoundHalfEven(historyDays / 365.0)));
}

std::string Timeframe::FormatTimeLabel(std::string_view format, year_month_day date, int hour, int minute) {
    std::string text;
    text.reserve(format.size() + 4);
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 == format.size()) {
            text += format[i];
            continue;
        }
        switch (format[++i]) {
        case 'H': text += fmt::format("{:02}", hour); break;
        case 'M': text += fmt::format("{:02}", minute); break;
        case 'd': text += fmt::format("{:02}", static_cast<unsigned>(date.day())); break;
        case 'm': text += fmt::format("{:02}", static_cast<unsigned>(date.month())); break;
        case 'y': text += fmt::format("{:02}", (static_cast<int>(date.year()) % 100 + 100) % 100); break;
        case '%': text += '%'; break;
        default:
            text += '%';
            text += format[i];
        }
    }
    return text;
}

std::string Timeframe::ToString() const {
    return fmt::format(
        "Timeframe {{ Code = {}, Label = {}, Seconds = {}, IbBarSize = {}, HistoryDaysOptions = [{}], "
        "DefaultHistoryDays = {}, TimeLabelFormat = {} }}",
        Code, Label, Seconds, IbBarSize, fmt::join(HistoryDaysOptions, ", "), DefaultHistoryDays, TimeLabelFormat);
}

}  // namespace vc::core::market
