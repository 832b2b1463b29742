/*
 * Checks a capped, newest-first alert list that tells its listeners about each change, and the
 * mapping used for notifications: drawing kind to category and fill data to a Spanish message.
 * Listeners run before Record and Clear return, but after the list is unlocked, so they can read
 * it back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Core/Alerts/AlertLog.h"
#include "Core/Alerts/NtfyCategories.h"

using namespace vc::core::alerts;
using vc::core::brokers::Side;
using vc::core::drawings::DrawingKind;

namespace {

TEST(AlertLogTest, KeepsTheNewest200FirstAndRaisesChanged) {
    AlertLog log;
    int changes = 0;
    log.Changed.connect([&] { ++changes; });
    const auto t0 = std::chrono::system_clock::time_point{} + std::chrono::hours(1000);
    log.Record("ES", "primera", t0);
    const auto snapshot = log.Entries();
    for (int i = 1; i <= 200; ++i) log.Record("NQ", "alerta " + std::to_string(i));
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 200u);
    EXPECT_EQ(entries.front().Message, "alerta 200");
    EXPECT_EQ(entries.back().Message, "alerta 1");
    EXPECT_EQ(snapshot.size(), 1u);  // an earlier copy does not change
    EXPECT_EQ(snapshot[0], (AlertEntry{t0, "ES", "primera"}));
    // One per Record, 1 + 200; dropping "primera" at the cap raises nothing extra.
    EXPECT_EQ(changes, 201);
    log.Clear();
    // Clearing an empty log still raises Changed, hence 203 below and not 202.
    log.Clear();
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(changes, 203);
}

TEST(AlertLogTest, ChangedIsRaisedWithoutTheLockHeld) {
    AlertLog log;
    std::atomic<size_t> seen{0};
    log.Changed.connect([&] { seen = log.Entries().size(); });  // would deadlock under the lock
    log.Record("ES", "x");
    EXPECT_EQ(seen, 1u);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // The handler above also runs for these records, so seen has to be atomic. 1 + 4 × 100
            // records go well past the cap.
            for (int i = 0; i < 100; ++i) log.Record("ES", "y");
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(log.Entries().size(), AlertLog::MaxEntries);
}

TEST(NtfyCategoriesTest, CategoriesAndFillTexts) {
    for (DrawingKind k : {DrawingKind::HorizontalLine, DrawingKind::HorizontalRay, DrawingKind::TrendLine,
                          DrawingKind::FibRetracement, DrawingKind::FibExtension, DrawingKind::Long})
        EXPECT_EQ(NtfyCategories::OfAlarm(k), NtfyCategory::LineAlarms);
    EXPECT_EQ(NtfyCategories::OfAlarm(DrawingKind::Rectangle), NtfyCategory::RectangleAlarms);
    // The tick size sets the decimals: 0.25 and 0.01 give two, 1 gives none.
    EXPECT_EQ(NtfyCategories::FillMessage(Side::Sell, 2, "MES", 5000.25, 0.25), "Venta 2 MES @ 5000.25");
    EXPECT_EQ(NtfyCategories::FillMessage(Side::Buy, 1, "MES", 5000, 1), "Compra 1 MES @ 5000");
    EXPECT_EQ(NtfyCategories::FillMessage(Side::Buy, 3, "CL", 71.5, 0.01), "Compra 3 CL @ 71.50");
}

}  // namespace
