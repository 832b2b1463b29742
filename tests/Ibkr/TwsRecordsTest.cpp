/*
 * Checks, without a socket, how the gateway's records become the application's and back: bars into
 * candles, execution texts into UTC times, order tickets into gateway orders, and gateway orders
 * and executions into the application's own. Many tests are tables whose rows go through one
 * conversion, with the input streamed into the assertion so that a failure names its row. The time
 * tests and the execution test belong together: a text the parser rejects by throwing is what
 * makes the execution conversion log a warning and take the current time. The last tests fix which
 * ports count as live and the default settings.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "Core/Brokers/Ib/IbOrderTicket.h"
#include "Core/Market/Timeframes.h"
#include "Ibkr/TwsBars.h"
#include "Ibkr/TwsConnectionSettings.h"
#include "Ibkr/TwsFormatError.h"
#include "Ibkr/TwsOrders.h"
#include "Ibkr/TwsProtocol.h"
#include "Ibkr/TwsTime.h"
#include "Support/CapturedLog.h"
#include "Support/UtcTime.h"

using namespace vc::ibkr;
using vc::core::brokers::IbOrderTicket;
using vc::core::common::TimeZone;
using vc::core::market::Timeframe;
using vc::core::market::Timeframes;
using vc::test::Utc;

namespace {

// Anything below one day is raised to "1 D". Up to 365 the count stays in days; beyond that it is
// given in years, rounded up so that the span is never shorter than asked: 730 / 365 is 2, while
// 731 already needs 3.
TEST(TwsBarsTest, DurationFor) {
    const std::pair<int, const char*> cases[] = {{0, "1 D"},   {1, "1 D"},     {-3, "1 D"},
                                                 {45, "45 D"}, {365, "365 D"}, {366, "2 Y"},
                                                 {730, "2 Y"}, {731, "3 Y"},   {3650, "10 Y"}};
    for (const auto& [days, text] : cases) EXPECT_EQ(TwsBars::DurationFor(days), text) << days;
}

// The length of the text decides its meaning: exactly eight digits are a date, and other
// digit-only texts are epoch seconds. Blanks are accepted around a date but not around epoch
// seconds.
TEST(TwsBarsTest, ToCandle) {
    struct Case {
        const char* time;
        const Timeframe* timeframe;
        std::optional<double> open;  // none: no candle
    };
    // Epoch seconds are not moved to the bar's start: aligned to five minutes, 1700000123 would be
    // 1700000100. A date becomes noon, and for a daily candle that noon lies in the session opened
    // at 23:00 UTC the evening before, hence 29 February for 1 March.
    const Case cases[] = {
        {"1700000123", &Timeframes::M5, 1700000123},            // epoch seconds, taken unaligned
        {"123456789", &Timeframes::M1, 123456789},              // nine digits are still epoch seconds
        {"20240301", &Timeframes::M5, Utc(2024, 3, 1, 12)},     // eight digits: a date, noon UTC
        {"20240301", &Timeframes::D1, Utc(2024, 2, 29, 23)},    // … aligned to the session open
        {"  20240301 ", &Timeframes::M5, Utc(2024, 3, 1, 12)},  // blanks around a date
        {"2024-03-01", &Timeframes::M5, std::nullopt},
        {"20240230", &Timeframes::M5, std::nullopt},              // no such day
        {" 1700000123", &Timeframes::M5, std::nullopt},           // not digits only, not a date
        {"99999999999999999999", &Timeframes::M5, std::nullopt},  // beyond 64 bits
        {"", &Timeframes::M5, std::nullopt},
        {"ayer", &Timeframes::M5, std::nullopt},
    };
    for (const Case& c : cases) {
        // Open, high, low and close all differ, so two swapped fields would show.
        const TwsBar bar{c.time, 10, 12, 9, 11, 250};
        const auto candle = TwsBars::ToCandle(bar, *c.timeframe, 0.25);
        // An ASSERT on both sides having or lacking a value: after it, a candle that exists also
        // has an expected open time to compare with.
        ASSERT_EQ(candle.has_value(), c.open.has_value()) << c.time;
        if (!candle) continue;
        EXPECT_EQ(candle->OpenTime(), *c.open) << c.time;
        EXPECT_EQ(candle->Open(), 10);
        EXPECT_EQ(candle->High(), 12);
        EXPECT_EQ(candle->Low(), 9);
        EXPECT_EQ(candle->Close(), 11);
        EXPECT_EQ(candle->TickSize(), 0.25);
        EXPECT_EQ(candle->BarVolume(), 250);
        // The bar's volume goes to BarVolume alone; the total is not derived from it.
        EXPECT_EQ(candle->TotalVolume(), 0);
    }
}

// Negative volumes become 0, while fractions are kept as they are. Not-a-number passes through
// instead of turning into 0.
TEST(TwsBarsTest, ToCandleVolumes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::pair<double, double> cases[] = {{12, 12}, {0, 0}, {-5, 0}, {0.5, 0.5}};
    for (const auto& [volume, expected] : cases) {
        const auto candle = TwsBars::ToCandle(TwsBar{"1700000000", 1, 1, 1, 1, volume}, Timeframes::M1, 0.25);
        EXPECT_EQ(candle->BarVolume(), expected) << volume;
    }
    // Checked apart from the table because NaN is not equal to itself, so EXPECT_EQ could not
    // match it.
    EXPECT_TRUE(
        std::isnan(TwsBars::ToCandle(TwsBar{"1700000000", 1, 1, 1, 1, nan}, Timeframes::M1, 0.25)->BarVolume()));
}

// The character between date and time picks the rule. With a dash the time is UTC and a zone after
// it is ignored; with blanks it is local to the zone named in the text, or to the given zone when
// none is named or the name is unknown.
TEST(TwsTimeTest, ParseExecution) {
    using namespace std::chrono;
    const TimeZone newYork = *TimeZone::Find("America/New_York");
    struct Case {
        const char* text;
        double utc;
        int offsetHours;
    };
    // The same 09:30 gives 14:30 UTC in New York's winter (-5), 13:30 in its summer (-4) and 08:30
    // in Madrid's winter (+1).
    const Case cases[] = {
        {"20240105-14:30:00", Utc(2024, 1, 5, 14, 30), 0},                       // the dash form is UTC
        {"20240105-14:30:00 Europe/Madrid", Utc(2024, 1, 5, 14, 30), 0},         // … whatever follows
        {"20240105 09:30:00", Utc(2024, 1, 5, 14, 30), -5},                      // the given zone
        {"20240705 09:30:00", Utc(2024, 7, 5, 13, 30), -4},                      // … with its summer offset
        {"20240105 09:30:00 Europe/Madrid", Utc(2024, 1, 5, 8, 30), 1},          // a zone of its own
        {"20240105 09:30:00 Nowhere/Zone", Utc(2024, 1, 5, 14, 30), -5},         // no such zone: the given one
        {"20240105 09:30:00 ../../etc/localtime", Utc(2024, 1, 5, 14, 30), -5},  // never a path
        {"  20240105   09:30:00 ", Utc(2024, 1, 5, 14, 30), -5},                 // blanks around and between
    };
    for (const Case& c : cases) {
        const auto t = TwsTime::ParseExecution(c.text, newYork);
        EXPECT_EQ(duration_cast<seconds>(t.Utc.time_since_epoch()).count(), static_cast<long long>(c.utc)) << c.text;
        // The offset is checked too, since the instant cannot tell the forms apart: the dash row
        // and the first New York row are both 14:30 UTC, with offsets 0 and -5.
        EXPECT_EQ(t.Offset, hours(c.offsetHours)) << c.text;
    }
}

TEST(TwsTimeTest, ParseExecutionFailures) {
    const TimeZone utc = TimeZone::Utc();
    // Caught by hand rather than with EXPECT_THROW because the message matters as well: it quotes
    // the text as received, with its leading blank.
    try {
        (void)TwsTime::ParseExecution(" 09:30:00", utc);
        FAIL() << "a time without a date";
    } catch (const TwsFormatError& e) {
        EXPECT_STREQ(e.what(), "Hora de ejecucion no reconocida: ' 09:30:00'");
    }
    // In turn: an hour of one digit, month 13, hour 24, a date of seven digits, a dash form with a
    // colon missing and letters at the end, and words.
    for (const char* text : {"20240105 9:30:00", "20241305 09:30:00", "20240105 24:00:00", "2024010 09:30:00",
                             "20240105-1430:00xx", "hoy ahora"})
        EXPECT_THROW((void)TwsTime::ParseExecution(text, utc), TwsFormatError) << text;
}

// A name is refused if it is absolute or climbs with "..", even when it would lead back to a real
// zone, as "Europe/../Europe/Madrid" does. An empty name finds nothing either.
TEST(TwsTimeTest, FindZoneLooksOnlyInTheZoneDatabase) {
    EXPECT_TRUE(TwsTime::FindZone("Europe/Madrid").has_value());
    for (const char* id : {"/usr/share/zoneinfo/UTC", "../../../../usr/share/zoneinfo/UTC", "Europe/../Europe/Madrid",
                           "", "Nowhere/Zone"})
        EXPECT_FALSE(TwsTime::FindZone(id).has_value()) << id;
}

TEST(TwsOrdersTest, ContractFor) {
    const TwsContract c = TwsOrders::ContractFor(495512563, "CME");
    TwsContract expected;
    expected.ConId = 495512563;
    expected.Exchange = "CME";
    // Compares whole records, so it also shows that the fields other than these two keep their
    // defaults.
    EXPECT_EQ(c, expected);
}

TEST(TwsOrdersTest, ToTwsOrder) {
    // Marks a price that is not sent. It is not 0, which would be a price of its own.
    constexpr double Unset = TwsProtocol::UnsetDouble;
    struct Case {
        const char* what;
        IbOrderTicket ticket;
        const char* account;
        double lmt, aux;
        const char* ocaGroup;
        int ocaType;
        const char* expectedAccount;
    };
    // Every ticket carries both price fields, and the order type decides which survives: LMT keeps
    // 4500.25 and drops 4490, STP keeps only 4480.5, MKT keeps neither. The OCA type counts only
    // with a group, so 2 with an empty group becomes 0.
    const Case cases[] = {
        {"limit in an OCA group",
         {7, 1, "BUY", "LMT", 2, 4500.25, 4490, "QZV", "GTC", true, "OCA-7", 2, ""},
         "DU111111",
         4500.25,
         Unset,
         "OCA-7",
         2,
         "DU111111"},
        {"stop: only the aux price",
         {8, 1, "SELL", "STP", 1, 4500.25, 4480.5, "QZV-BE", "DAY", false, "", 0, ""},
         "",
         Unset,
         4480.5,
         "",
         0,
         ""},
        {"market: no price",
         {9, 1, "SELL", "MKT", 3, 4500.25, 4480.5, "QZV", "DAY", true, "", 2, ""},
         "DU2",
         Unset,
         Unset,
         "",
         0,
         "DU2"},
        {"lower-case type is no limit",
         {10, 1, "BUY", "lmt", 1, 4500.25, 0, "", "DAY", true, "", 0, ""},
         "",
         Unset,
         Unset,
         "",
         0,
         ""},
    };
    for (const Case& c : cases) {
        const TwsOrder o = TwsOrders::ToTwsOrder(c.ticket, c.account);
        EXPECT_EQ(o.OrderId, c.ticket.OrderId) << c.what;
        EXPECT_EQ(o.Action, c.ticket.Action) << c.what;
        // The type is copied as written, so "lmt" stays in lower case even though it does not
        // match "LMT" when the prices are chosen.
        EXPECT_EQ(o.OrderType, c.ticket.OrderType) << c.what;
        EXPECT_EQ(o.TotalQuantity, c.ticket.TotalQuantity) << c.what;
        EXPECT_EQ(o.Tif, c.ticket.Tif) << c.what;
        EXPECT_EQ(o.OutsideRth, c.ticket.OutsideRth) << c.what;
        EXPECT_EQ(o.OrderRef, c.ticket.OrderRef) << c.what;
        EXPECT_TRUE(o.Transmit) << c.what;
        EXPECT_EQ(o.LmtPrice, c.lmt) << c.what;
        EXPECT_EQ(o.AuxPrice, c.aux) << c.what;
        EXPECT_EQ(o.OcaGroup, c.ocaGroup) << c.what;
        EXPECT_EQ(o.OcaType, c.ocaType) << c.what;
        EXPECT_EQ(o.Account, c.expectedAccount) << c.what;
        EXPECT_EQ(o.PermId, 0) << c.what;
        EXPECT_EQ(o.ClientId, 0) << c.what;
    }
}

TEST(TwsOrdersTest, ToOpenOrderKeepsThePermIdsLow32Bits) {
    TwsContract contract;
    contract.ConId = 495512563;
    TwsOrder order;
    order.Action = "SELL";
    order.OrderType = "STP";
    // A fraction on purpose: the open order holds a whole quantity, cut to 3 and not rounded to 4.
    order.TotalQuantity = 3.9;
    order.AuxPrice = 4480.5;
    order.OrderRef = "QZV-BE";
    order.OcaGroup = "OCA-7";
    order.ClientId = 1230;
    order.Account = "DU111111";
    // The low 32 bits are read as a signed number: 0xFFFFFFFF, with every bit set, becomes -1.
    // Limiting large ids to the greatest int instead would give the first two large ones the same
    // value.
    const std::pair<std::int64_t, std::int32_t> permIds[] = {
        {1234567890, 1234567890},
        {0x1'0000'0005LL, 5},                    // beyond 32 bits: the low bits, not the largest int
        {0x1'0000'0006LL, 6},                    // … so two large ids stay apart
        {0x0'FFFF'FFFFLL, -1},
        {-2, -2},
    };
    for (const auto& [wire, kept] : permIds) {
        order.PermId = wire;
        const auto o = TwsOrders::ToOpenOrder(17, contract, order, {""});
        EXPECT_EQ(o.PermId, kept) << wire;
        EXPECT_EQ(o.OrderId, 17);
        EXPECT_EQ(o.ConId, 495512563);
        EXPECT_EQ(o.TotalQuantity, 3);
        EXPECT_EQ(o.AuxPrice, 4480.5);
        EXPECT_EQ(o.Status, "Submitted");  // none sent
        EXPECT_EQ(o.ClientId, 1230);
        EXPECT_EQ(o.Account, "DU111111");
        EXPECT_EQ(o.Filled, 0);
    }
    // A status that was sent is kept; "Submitted" only fills in for an empty one.
    EXPECT_EQ(TwsOrders::ToOpenOrder(17, contract, order, {"PreSubmitted"}).Status, "PreSubmitted");
}

TEST(TwsOrdersTest, ToExecutionReadsTheTimeOrLogsItAndTakesNow) {
    TwsContract contract;
    contract.ConId = 495512563;
    TwsExecution e;
    e.ExecId = "0001f4e8.65e1.01.01";
    e.OrderId = 41;
    e.Side = "BOT";
    e.Shares = 2;
    e.Price = 5012.25;
    e.OrderRef = "vc-1";
    e.AcctNumber = "DU111111";
    // The dash form is UTC by itself, so the zone passed below does not affect this reading.
    e.Time = "20240301-14:30:05";
    const TimeZone zone = TimeZone::Utc();
    const auto read = TwsOrders::ToExecution(contract, e, zone);
    EXPECT_EQ(read.Time.Utc, std::chrono::system_clock::time_point(std::chrono::seconds(
                                 static_cast<long long>(Utc(2024, 3, 1, 14, 30, 5)))));
    EXPECT_EQ(read.ConId, 495512563);
    EXPECT_EQ(read.Shares, 2);
    EXPECT_EQ(read.Account, "DU111111");

    // Created after the good reading, so that the log checked below belongs to the failed one.
    vc::test::CapturedLog log;
    e.Time = "14:30:05";
    // The fallback time cannot be known beforehand, so it is bounded by the clock read before and
    // after the call.
    const auto before = std::chrono::system_clock::now();
    const auto unread = TwsOrders::ToExecution(contract, e, zone);
    EXPECT_GE(unread.Time.Utc, before);
    EXPECT_LE(unread.Time.Utc, std::chrono::system_clock::now());
    EXPECT_TRUE(log.Contains("La ejecución 0001f4e8.65e1.01.01 trae una hora que no se entiende ('14:30:05'); se "
                             "toma la hora actual"))
        << log.Text();
    EXPECT_TRUE(log.Contains(" WARNING ")) << log.Text();
}

// The rule names the paper ports and takes the rest as live, including neighbours such as 4003 and
// 7495 and impossible values such as 0 and -4001. An unknown port thus errs towards real money.
TEST(TwsConnectionSettingsTest, EveryPortButThePaperOnesMayTradeRealMoney) {
    // A live account may listen on a port of the user's choosing: only the paper ports read paper.
    for (int port : {4001, 7496, 4000, 4003, 7495, 0, -4001, 40010})
        EXPECT_TRUE((TwsConnectionSettings{"127.0.0.1", port, 1}).IsLivePort()) << port;
    for (int port : {4002, 7497}) EXPECT_FALSE((TwsConnectionSettings{"127.0.0.1", port, 1}).IsLivePort()) << port;
}

TEST(TwsConnectionSettingsTest, Default) {
    const TwsConnectionSettings s = TwsConnectionSettings::Default(17, "DU123");
    EXPECT_EQ(s, (TwsConnectionSettings{"127.0.0.1", 4001, 17, "DU123", "CME"}));
    EXPECT_TRUE(s.IsLivePort());
    TwsConnectionSettings search = s;
    // Equality includes the client id, so settings that differ in nothing else count as different
    // connections.
    search.ClientId += 1;
    EXPECT_NE(search, s);
}

}  // namespace
