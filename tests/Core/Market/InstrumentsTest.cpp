/*
 * Pins the built-in futures table and the rules for looking up, linking and registering
 * instruments, plus equality and text output of ticks. Lookups and registrations go through static
 * calls on one shared table, so an instrument added by one test stays visible to later tests in
 * the same process. An instrument may name another symbol to trade in its place, and that name is
 * resolved through the same table.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Core/Common/Errors.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Tick.h"

using vc::core::market::Instrument;
using vc::core::market::Instruments;
using vc::core::market::Tick;

namespace {

TEST(InstrumentsTest, BuiltinTable) {
    struct Row {
        const char* symbol;
        const char* exchange;
        double tickSize, startPrice, pointValue;
        const char* tradeSymbol;
        double tickValue;
        int decimals;
    };
    // Row order matters, since the loop compares BuiltinSymbols by index. Tick value is tick size
    // times point value: for ES 0.25 * 50 = 12.5, while its trade symbol MES gives 0.25 * 5 =
    // 1.25.
    const Row rows[] = {
        {"MES", "CME", 0.25, 6800, 5, "", 1.25, 2},       {"MNQ", "CME", 0.25, 24000, 2, "", 0.5, 2},
        {"MCL", "NYMEX", 0.01, 60, 100, "", 1, 2},        {"MGC", "COMEX", 0.1, 4100, 10, "", 1, 1},
        {"MBT", "CME", 5, 100000, 0.1, "", 0.5, 0},       {"ES", "CME", 0.25, 6800, 50, "MES", 12.5, 2},
        {"NQ", "CME", 0.25, 24000, 20, "MNQ", 5, 2},      {"CL", "NYMEX", 0.01, 60, 1000, "MCL", 10, 2},
        {"GC", "COMEX", 0.1, 4100, 100, "MGC", 10, 1},
    };
    // Stops the test on a different count, as the loop would otherwise index past the end of the
    // shorter list.
    ASSERT_EQ(Instruments::BuiltinSymbols.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        EXPECT_EQ(Instruments::BuiltinSymbols[i], r.symbol);
        const Instrument in = Instruments::Get(r.symbol);
        EXPECT_EQ(in.Exchange, r.exchange) << r.symbol;
        EXPECT_EQ(in.TickSize, r.tickSize) << r.symbol;
        EXPECT_EQ(in.SimulatedStartPrice, r.startPrice) << r.symbol;
        EXPECT_EQ(in.PointValue, r.pointValue) << r.symbol;
        EXPECT_EQ(in.TradeSymbol, r.tradeSymbol) << r.symbol;
        // Compared with a few units of rounding tolerance because the value is a product; the
        // stored fields above must match exactly.
        EXPECT_DOUBLE_EQ(in.TickValue(), r.tickValue) << r.symbol;
        EXPECT_EQ(in.PriceDecimals(), r.decimals) << r.symbol;
        EXPECT_EQ(in.SecType, "FUT");
        EXPECT_EQ(in.Currency, "USD");
        EXPECT_EQ(in.IsCrossTrading(), std::string(r.tradeSymbol).size() > 0) << r.symbol;
    }
    EXPECT_EQ(Instruments::Get("MGC").Description, "Micro oro");
}

TEST(InstrumentsTest, TradeInstrument) {
    // NQ resolves to the MNQ entry, whereas an instrument with an empty trade symbol resolves to
    // itself. A trade symbol that is not in the table throws when it is resolved, not when the
    // instrument is built.
    EXPECT_EQ(Instruments::Get("NQ").TradeInstrument(), Instruments::Get("MNQ"));
    EXPECT_EQ(Instruments::Get("MNQ").TradeInstrument(), Instruments::Get("MNQ"));
    Instrument orphan{.Symbol = "XX", .Description = "x", .Exchange = "CME", .TickSize = 1, .SimulatedStartPrice = 1,
                      .TradeSymbol = "NOPE"};
    EXPECT_THROW(orphan.TradeInstrument(), vc::core::common::KeyNotFoundError);
}

TEST(InstrumentsTest, TryRegisterNeverReplacesAndChecksTheSecurityType) {
    Instrument stock{.Symbol = "ACMEX", .Description = "Acme", .Exchange = "SMART", .TickSize = 0.01,
                     .SimulatedStartPrice = 10, .SecType = "STK", .PrimaryExchange = "NASDAQ"};
    EXPECT_TRUE(Instruments::TryRegister(stock));
    EXPECT_TRUE(Instruments::All()->contains("ACMEX"));
    EXPECT_TRUE(Instruments::Get("ACMEX").IsStock());

    Instrument esAgain = Instruments::Get("ES");
    esAgain.Description = "otro";
    // True means that the symbol is usable with this security type, not that the argument was
    // stored: the changed description is dropped and the existing entry stays.
    EXPECT_TRUE(Instruments::TryRegister(esAgain));
    EXPECT_EQ(Instruments::Get("ES").Description, "S&P 500");

    Instrument esStock = esAgain;
    esStock.SecType = "STK";
    // The same symbol with another security type is a conflict, so the call reports false and the
    // entry remains a future.
    EXPECT_FALSE(Instruments::TryRegister(esStock));
    EXPECT_EQ(Instruments::Get("ES").SecType, "FUT");
}

TEST(InstrumentsTest, EqualityTreatsNaNAsEqualAndTextOrdinally) {
    Instrument a = Instruments::Get("MES");
    Instrument b = a;
    // NaN differs from itself under plain double comparison, so a defaulted equality would fail
    // here. Symbols compare case-sensitively, hence "mes" differs from "MES".
    a.PointValue = b.PointValue = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(a, b);
    b.Symbol = "mes";
    EXPECT_NE(a, b);
}

TEST(TickTest, AbsentBidDiffersFromZeroBid) {
    const Tick absent{.Timestamp = 1, .Price = 2, .Size = 3};
    const Tick zero{.Timestamp = 1, .Price = 2, .Size = 3, .Bid = 0.0};
    EXPECT_NE(absent, zero);
    EXPECT_EQ(absent, (Tick{1, 2, 3, std::nullopt, std::nullopt}));
    // An absent quote prints as nothing, which leaves two spaces before the brace, while a zero
    // bid prints as 0.
    EXPECT_EQ(zero.ToString(), "Tick { Timestamp = 1, Price = 2, Size = 3, Bid = 0, Ask =  }");
}

}  // namespace
