/*
 * Writes UTC instants as ISO text and reads them back from ISO or Spanish forms. Parse walks the
 * trimmed text with a Cursor, leaves the clock and zone to TimeAndZone for both forms, and hands
 * the numbers to Compose, which checks the ranges and applies the offset. Whatever is left unread
 * after a form makes the whole text invalid.
 */
#include "Core/Common/UtcTimeText.h"

#include <fmt/format.h>

#include "Core/Common/Text.h"

namespace vc::core::common {

namespace {

namespace c = std::chrono;

class Cursor {
public:
    explicit Cursor(std::string_view s) : s_(s) {}
    bool AtEnd() const { return i_ >= s_.size(); }
    // The '\0' at the end lets Take fail there without a bounds check of its own.
    char Peek() const { return AtEnd() ? '\0' : s_[i_]; }
    bool Take(char ch) {
        if (Peek() != ch) return false;
        ++i_;
        return true;
    }
    // Between minDigits and maxDigits digits.
    std::optional<int> Number(size_t minDigits, size_t maxDigits) {
        // The callers ask for at most four digits, so `v` cannot overflow. Digits read before a
        // failure stay consumed, which is why Parse starts the second form with a new Cursor.
        size_t n = 0;
        int v = 0;
        while (n < maxDigits && !AtEnd() && s_[i_] >= '0' && s_[i_] <= '9') {
            v = v * 10 + (s_[i_] - '0');
            ++i_;
            ++n;
        }
        if (n < minDigits) return std::nullopt;
        return v;
    }
    void SkipDigits() {
        while (!AtEnd() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    }

private:
    std::string_view s_;
    size_t i_ = 0;
};

std::optional<c::sys_seconds> Compose(int y, int mo, int d, int h, int mi, int s, int offsetMinutes) {
    const c::year_month_day date{c::year{y}, c::month{static_cast<unsigned>(mo)}, c::day{static_cast<unsigned>(d)}};
    // ok() refuses days such as 31 February. Hour 24 and second 60 are refused too.
    if (!date.ok() || y < 1 || h > 23 || mi > 59 || s > 59) return std::nullopt;
    // The offset is how far local time is ahead of UTC, hence subtracted: 12:00+02:00 gives 10:00
    // UTC.
    return c::sys_days(date) + c::hours{h} + c::minutes{mi} + c::seconds{s} - c::minutes{offsetMinutes};
}

// "HH:mm[:ss[.fff…]]" then an optional zone.
bool TimeAndZone(Cursor& in, int& h, int& mi, int& s, int& offset) {
    const auto hh = in.Number(1, 2);
    if (!hh || !in.Take(':')) return false;
    const auto mm = in.Number(2, 2);
    if (!mm) return false;
    h = *hh, mi = *mm, s = 0;
    if (in.Take(':')) {
        const auto ss = in.Number(2, 2);
        if (!ss) return false;
        s = *ss;
        if (in.Take('.') || in.Take(',')) {
            // A separator needs at least one digit after it; the fraction is then dropped, not
            // rounded.
            if (!in.Number(1, 1)) return false;
            in.SkipDigits();
        }
    }
    offset = 0;
    if (in.Take('Z')) return true;
    const char sign = in.Peek();
    if (sign == '+' || sign == '-') {
        in.Take(sign);
        const auto oh = in.Number(2, 2);
        if (!oh) return false;
        // The colon is optional, so "+0530" and "+05:30" both give 330 minutes.
        in.Take(':');
        const auto om = in.Number(2, 2);
        if (!om || *oh > 14 || *om > 59) return false;
        offset = (*oh * 60 + *om) * (sign == '-' ? -1 : 1);
    }
    return true;
}

}  // namespace

std::string UtcTimeText::Format(c::sys_seconds t) {
    // floor, unlike a truncating cast, keeps the time of day non-negative before 1970: one second
    // before the epoch is 23:59:59 of the previous day.
    const auto day = c::floor<c::days>(t);
    const c::year_month_day ymd{day};
    const c::hh_mm_ss<c::seconds> tod{t - day};
    return fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}Z", static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), tod.hours().count(),
                       tod.minutes().count(), tod.seconds().count());
}

std::optional<c::sys_seconds> UtcTimeText::Parse(std::string_view text) noexcept {
    text = Text::Trim(text);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, offset = 0;
    {  // ISO: yyyy-MM-dd[(T| )HH:mm[:ss[.f]][zone]]
        Cursor in(text);
        const auto yy = in.Number(4, 4);
        // Four digits and a dash commit to the ISO form; a later error returns none without trying
        // the Spanish one.
        if (yy && in.Take('-')) {
            const auto mm = in.Number(2, 2);
            const bool dash = mm && in.Take('-');
            const auto dd = dash ? in.Number(2, 2) : std::nullopt;
            if (!dd) return std::nullopt;
            y = *yy, mo = *mm, d = *dd;
            // A date alone leaves the clock and offset at zero, meaning midnight UTC.
            if (!in.AtEnd() && !((in.Take('T') || in.Take(' ')) && TimeAndZone(in, h, mi, s, offset))) return std::nullopt;
            if (!in.AtEnd()) return std::nullopt;
            return Compose(y, mo, d, h, mi, s, offset);
        }
    }
    {  // Spanish: d/M/yyyy[ H:mm[:ss]]
        Cursor in(text);
        const auto dd = in.Number(1, 2);
        // Each part is read only if the one before it and its slash were found. The day comes
        // first: "3/4/2024" is 3 April.
        const auto mm = dd && in.Take('/') ? in.Number(1, 2) : std::nullopt;
        const auto yy = mm && in.Take('/') ? in.Number(4, 4) : std::nullopt;
        if (!yy) return std::nullopt;
        y = *yy, mo = *mm, d = *dd;
        if (!in.AtEnd() && !(in.Take(' ') && TimeAndZone(in, h, mi, s, offset))) return std::nullopt;
        if (!in.AtEnd()) return std::nullopt;
        return Compose(y, mo, d, h, mi, s, offset);
    }
}

}  // namespace vc::core::common
