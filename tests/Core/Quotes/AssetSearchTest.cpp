/*
 * Checks with literal inputs how the asset search thins and ranks its candidates, what a match
 * turns into, and which row a drag points at; the tests share no state and need no order.
 */
#include <gtest/gtest.h>

#include "Core/Market/Instruments.h"
#include "Core/Quotes/AssetMatch.h"
#include "Core/Quotes/AssetSearch.h"
#include "Core/Quotes/RowDrag.h"

using namespace vc::core::quotes;

namespace {

AssetCandidate Stock(std::string symbol, std::string exchange = "NASDAQ") {
    return {std::move(symbol), "STK", std::move(exchange), "USD", false};
}

TEST(AssetSearchTest, PickKeepsWantedCandidatesByRankAndOnce) {
    std::vector<AssetCandidate> twelve;
    for (int i = 0; i < 12; ++i) twelve.push_back(Stock("S" + std::to_string(i)));
    // All twelve are distinct, so only the limit of 8 cuts the list.
    EXPECT_EQ(AssetSearch::Pick(twelve).size(), 8u);

    const std::vector<AssetCandidate> mixed = {
        {"SPX", "IND", "", "USD", false},  // an index without futures: dropped
        {"ES", "FUT", "", "USD", false},
        Stock("SAP", "IBIS"),
        Stock("AAPL"),
        Stock("AAPL", "NYSE"),             // the same (symbol, stock) again: dropped
        {"NDX", "IND", "", "USD", true},
        {"EUR", "CASH", "", "USD", false},  // not wanted
    };
    const auto picked = AssetSearch::Pick(mixed);
    ASSERT_EQ(picked.size(), 4u);
    // Equal to the NASDAQ entry: of two duplicates the first stays.
    EXPECT_EQ(picked[0], Stock("AAPL"));
    EXPECT_EQ(picked[1].Symbol, "ES");
    EXPECT_EQ(picked[2].Symbol, "NDX");
    EXPECT_EQ(picked[3].Symbol, "SAP");
    // A stock's tick is at least 0.01; larger ones pass unchanged.
    EXPECT_EQ(AssetSearch::StockTick(0.001), 0.01);
    EXPECT_EQ(AssetSearch::StockTick(0.05), 0.05);
}

TEST(AssetSearchTest, MatchLabelsAndInstruments) {
    const AssetMatch stock{"AAPL", "Apple", "SMART", 0.01, 1, "STK", "USD", "NASDAQ"};
    EXPECT_EQ(stock.Label(), "AAPL · Apple · acción · NASDAQ (USD)");
    const AssetMatch future{"ES", "E-mini S&P 500", "CME", 0.25, 50, "FUT", "USD", ""};
    EXPECT_EQ(future.Label(), "ES · E-mini S&P 500 · futuro · CME · tick 0.25 · $50/punto");
    const auto es = future.ToInstrument();
    EXPECT_EQ(es.TradeSymbol, "MES");
    // A match carries no price, so the simulation starts from a fixed 100.
    EXPECT_EQ(es.SimulatedStartPrice, 100);
    EXPECT_EQ(es.PointValue, 50);
    EXPECT_EQ(stock.ToInstrument().TradeSymbol, "");
    EXPECT_TRUE(stock.IsStock());
}

TEST(RowDragTest, DragThresholdAndRowIndex) {
    EXPECT_FALSE(RowDrag::IsDrag(100, 105));
    // Six units either way make a drag, five do not.
    EXPECT_TRUE(RowDrag::IsDrag(100, 94));
    EXPECT_TRUE(RowDrag::IsDrag(100, 106));
    const std::vector<double> edges = {20, 40, 60};
    EXPECT_EQ(RowDrag::IndexAt(edges, 10), 0);
    // Edges are the rows' ends, so 40 already belongs to the third row; beyond the last edge the
    // last row counts.
    EXPECT_EQ(RowDrag::IndexAt(edges, 40), 2);
    EXPECT_EQ(RowDrag::IndexAt(edges, 75), 2);
    EXPECT_EQ(RowDrag::IndexAt({}, 10), -1);
}

}  // namespace
