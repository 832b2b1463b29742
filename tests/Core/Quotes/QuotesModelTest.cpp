/*
 * Checks the parts behind the quotes view: turning price ticks into a quote, writing quotes as
 * text, keeping the day's prices in five-minute buckets and reading trading hours. Each part is
 * tested on its own with values held in memory. Input that cannot be used is expected to be
 * ignored or to give an empty result. Times are compared in UTC, whatever zone the trading hours
 * were written in.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Core/Market/Instruments.h"
#include "Core/Quotes/DaySeries.h"
#include "Core/Quotes/QuoteFormat.h"
#include "Core/Quotes/QuoteTicker.h"
#include "Core/Quotes/TradingSessions.h"

using namespace vc::core::quotes;
using vc::core::market::Instrument;
namespace c = std::chrono;

namespace {

c::sys_seconds Utc(int y, unsigned mo, unsigned d, int h, int mi = 0) {
    return c::sys_days{c::year{y} / mo / d} + c::hours{h} + c::minutes{mi};
}

TEST(QuoteTickerTest, PriceIsTheLastElseTheMidpointWithThePreviousClose) {
    QuoteTicker t;
    t.OnPrice(QuoteTicker::BidField, 100);
    t.OnPrice(QuoteTicker::AskField, 101);
    EXPECT_FALSE(t.Current().has_value());  // no close yet
    t.OnPrice(QuoteTicker::CloseField, 99);
    // With no last price yet, the quote uses the middle of bid and ask: (100 + 101) / 2 = 100.5.
    EXPECT_EQ(t.Current(), (Quote{100.5, 99}));
    t.OnPrice(QuoteTicker::LastField, 100.25);
    EXPECT_EQ(t.Current(), (Quote{100.25, 99}));
    t.OnPrice(QuoteTicker::DelayedLastField, 100.5);
    // Zero, negative and NaN prices must not show up in the quote, nor may the price sent under
    // field 7.
    t.OnPrice(QuoteTicker::LastField, 0);
    t.OnPrice(QuoteTicker::LastField, -3);
    t.OnPrice(QuoteTicker::LastField, std::nan(""));
    t.OnPrice(7, 1);
    EXPECT_EQ(t.Current(), (Quote{100.5, 99}));
    // A previous close of 0 gives no percentage, as it would be the divisor.
    EXPECT_FALSE((Quote{105, 0}).ChangePercent().has_value());
    EXPECT_NEAR(*(Quote{105, 100}).ChangePercent(), 5, 1e-12);
}

TEST(QuoteFormatTest, PricesAndChanges) {
    // The tick size sets the number of decimals: two for 0.25, one for 0.1 and none for 1. The
    // currency sets the mark: "$" in front, "€" behind even when the code is in lower case,
    // nothing for an empty code, and otherwise the code itself behind the price.
    Instrument quarter;
    quarter.TickSize = 0.25;
    quarter.Currency = "USD";
    Instrument tenth = quarter;
    tenth.TickSize = 0.1;
    tenth.Currency = "eur";
    Instrument whole = quarter;
    whole.TickSize = 1;
    whole.Currency = "";
    const Quote q{5012.5, 5000};
    EXPECT_EQ(QuoteFormat::PriceText(q, quarter), "5012.50");
    EXPECT_EQ(QuoteFormat::PriceText(q, tenth), "5012.5");
    EXPECT_EQ(QuoteFormat::PriceText(Quote{5012.25, 1}, whole), "5012");
    EXPECT_EQ(QuoteFormat::PriceText(std::nullopt, whole), "—");
    EXPECT_EQ(QuoteFormat::PriceWithCurrency(q, quarter), "$5012.50");
    EXPECT_EQ(QuoteFormat::PriceWithCurrency(q, tenth), "5012.5 €");
    EXPECT_EQ(QuoteFormat::PriceWithCurrency(Quote{5012.25, 1}, whole), "5012");
    whole.Currency = "GBP";
    // A price exactly halfway rounds up here, 5012.5 to 5013.
    EXPECT_EQ(QuoteFormat::PriceWithCurrency(q, whole), "5013 GBP");

    // Percentages exactly halfway go to the even digit: 0.125 gives 0.12 and 0.375 gives 0.38. The
    // sign follows the rounded value, so -0.001 counts as zero and shows no minus.
    const struct {
        std::optional<double> percent;
        const char* text;
        ChangeSign sign;
    } cases[] = {
        {0.125, "+0.12 %", ChangeSign::Positive}, {0.375, "+0.38 %", ChangeSign::Positive},
        {-2.5, "-2.50 %", ChangeSign::Negative},  {0.0, "+0.00 %", ChangeSign::Zero},
        {-0.001, "+0.00 %", ChangeSign::Zero},    {std::nullopt, "—", ChangeSign::None},
    };
    for (const auto& c : cases) {
        const auto [text, sign] = QuoteFormat::Change(c.percent);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(sign, c.sign) << c.text;
    }
}

TEST(DaySeriesTest, BucketsOfFiveMinutes) {
    DaySeries s;
    // 600 and 650 fall in the same 300-second bucket, and Seed keeps the first price, 10. The zero
    // price at 900 leaves no bucket.
    s.Seed({{600, 10}, {650, 11}, {900, 0}, {1200, 12}});
    EXPECT_EQ(s.Prices(), (std::vector<double>{10, 12}));
    // Sample works the other way round: the latest price of a bucket wins, so 21 replaces 20 and
    // the seeded 10, even though a later bucket exists. The point carries the start of its bucket,
    // 600.
    s.Sample(610, 20);
    s.Sample(620, 21);
    s.Sample(1500, -1);
    EXPECT_EQ(s.Points(), (std::vector<std::pair<double, double>>{{600, 21}, {1200, 12}}));
    DaySeries many;
    // 301 samples fill 301 buckets with the prices 1 to 301. Only 300 are kept, so the oldest goes
    // and 2 comes first.
    for (int i = 0; i < 301; ++i) many.Sample(i * 300.0, 1 + i);
    EXPECT_EQ(many.Prices().size(), 300u);
    EXPECT_EQ(many.Prices().front(), 2);
}

TEST(TradingSessionsTest, ParsesSessionsInTheBrokersZone) {
    const std::string hours = "20240110:1700-20240111:1600;20240111:CLOSED";
    for (const char* zone : {"America/Chicago", "CST", "US/Central (CST)"}) {
        const auto s = TradingSessions::Parse(hours, zone);
        ASSERT_TRUE(s.has_value()) << zone;
        ASSERT_EQ(s->Sessions().size(), 1u);
        // Chicago is six hours behind UTC in January, so 17:00 becomes 23:00. The day marked
        // CLOSED adds no session.
        EXPECT_EQ(s->Sessions()[0].first, Utc(2024, 1, 10, 23));
        EXPECT_EQ(s->Sessions()[0].second, Utc(2024, 1, 11, 22));
        // The opening moment belongs to the session and the closing moment does not.
        EXPECT_TRUE(s->IsOpen(Utc(2024, 1, 10, 23)));
        EXPECT_FALSE(s->IsOpen(Utc(2024, 1, 11, 22)));
        EXPECT_FALSE(s->IsOpen(Utc(2024, 1, 10, 22, 59)));
    }
    EXPECT_EQ(TradingSessions::Parse(hours, "CST")->ZoneName(), "America/Chicago");
    // The end date left out with the end before the start: no session.
    EXPECT_FALSE(TradingSessions::Parse("20240110:1700-1600", "America/Chicago").has_value());
    // A session within one day, and a second one.
    const auto two = TradingSessions::Parse("20240110:0930-1600;20240111:0930-20240111:1600", "EST");
    // An end without a date takes the date of its start, so 0930-1600 is a session within January
    // 10.
    ASSERT_TRUE(two.has_value());
    EXPECT_EQ(two->Sessions().size(), 2u);
    EXPECT_FALSE(TradingSessions::Parse("", "EST").has_value());
    EXPECT_FALSE(TradingSessions::Parse(hours, "Nowhere/Zone").has_value());
    EXPECT_FALSE(TradingSessions::Parse("20241301:1700-20241302:1600", "EST").has_value());
}

TEST(TradingSessionsTest, ZoneNamesComeOnlyFromTheZoneDatabase) {
    EXPECT_EQ(TradingSessions::FindZone("  Europe/Madrid ")->Name(), "Europe/Madrid");
    // The part before "(" is tried before the part inside; "CET" is itself a database zone.
    EXPECT_EQ(TradingSessions::FindZone("CET (Europe/Madrid)")->Name(), "CET");
    // The abbreviation is matched in any case and settles the zone, so the unknown name in
    // brackets does no harm. In the next line XYZ means nothing, and the part in brackets decides.
    EXPECT_EQ(TradingSessions::FindZone("cest (Nowhere)")->Name(), "Europe/Berlin");
    EXPECT_EQ(TradingSessions::FindZone("XYZ (Europe/Madrid)")->Name(), "Europe/Madrid");
    EXPECT_EQ(TradingSessions::FindZone("est")->Name(), "America/New_York");
    for (const char* bad : {"", "   ", "../../etc/passwd", "/etc/localtime", "America/../../etc/passwd", "Nowhere"})
        EXPECT_FALSE(TradingSessions::FindZone(bad).has_value()) << bad;
}

TEST(TradingSessionsTest, ALocalTimeSkippedByDaylightSavingDoesNotConvert) {
    const auto ny = vc::core::common::TimeZone::Find("America/New_York");
    ASSERT_TRUE(ny.has_value());
    // On that day New York clocks jump from 02:00 to 03:00, so 02:30 never occurs. 03:30 is
    // already summer time, four hours behind UTC, hence 07:30.
    EXPECT_FALSE(TradingSessions::ToUtc("20240310", "0230", *ny).has_value());
    EXPECT_EQ(TradingSessions::ToUtc("20240310", "0330", *ny), Utc(2024, 3, 10, 7, 30));
    // A date of seven digits and the hour 24 are refused rather than adjusted to a nearby time.
    EXPECT_FALSE(TradingSessions::ToUtc("2024031", "0330", *ny).has_value());
    EXPECT_FALSE(TradingSessions::ToUtc("20240310", "2400", *ny).has_value());
}

}  // namespace
