/*
 * Checks when the loading shield covers its parent widget and when it lifts. Candle counts arrive
 * from another thread through CandlesPublished, which leaves an evaluation for the UI thread; the
 * shield changes once events are processed. Each Cover sets the texts, whether to wait for
 * history, and the load count that a newer load must exceed. Tests therefore publish, run the UI
 * thread, and then look.
 */
#include <gtest/gtest.h>

#include <thread>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include "App/Chart/LoadingShield.h"

using vc::app::chart::LoadingShield;

namespace {

class LoadingShieldTest : public ::testing::Test {
protected:
    // The host owns the shield as its child and deletes it, so shield_ is a plain pointer. The
    // host is shown because a child widget counts as visible only when its parents are.
    LoadingShieldTest() {
        host_.resize(600, 400);
        shield_ = new LoadingShield(&host_);
        shield_->setGeometry(host_.rect());
        host_.show();
    }
    // Publishes from another thread, as the engine does, then lets the UI thread run.
    void PublishFromEngine(int candles, std::int64_t historyLoads) {
        // Joining at once means the publish has finished on return, while its evaluation still
        // waits in the queue. It also keeps the captured references valid for the thread.
        std::thread([&] { shield_->CandlesPublished(candles, historyLoads); }).join();
    }
    static void RunUiThread() { QCoreApplication::processEvents(); }

    QWidget host_;
    LoadingShield* shield_;
};

TEST_F(LoadingShieldTest, ACoverThatDoesNotWaitLiftsWithTheFirstCandle) {
    QSignalSpy hidden(shield_, &LoadingShield::Hidden);
    shield_->Cover("Generando datos simulados…", "ES", false, 0);
    EXPECT_TRUE(shield_->isVisible());
    EXPECT_EQ(shield_->TitleText(), "Generando datos simulados…");
    EXPECT_EQ(shield_->DetailText(), "ES");
    PublishFromEngine(0, 0);
    RunUiThread();
    EXPECT_TRUE(shield_->isVisible());
    PublishFromEngine(1, 0);  // the forming candle counts
    RunUiThread();
    EXPECT_FALSE(shield_->isVisible());
    EXPECT_FALSE(shield_->State().IsCovering());
    EXPECT_EQ(hidden.count(), 1);
}

TEST_F(LoadingShieldTest, ACoverThatWaitsStaysUntilANewerHistoryLoad) {
    shield_->Cover("Cargando datos…", "ES", true, 3);
    // The number of candles does not matter to a waiting cover: load 3 equals the baseline of 3
    // and leaves it up, while load 4 lifts it.
    PublishFromEngine(500, 3);
    RunUiThread();
    EXPECT_TRUE(shield_->isVisible());
    PublishFromEngine(500, 4);
    RunUiThread();
    EXPECT_FALSE(shield_->isVisible());
}

// The start-up cover takes its baseline before the feed starts; the broker's history may be
// published before the cover goes up.
TEST_F(LoadingShieldTest, ACoverThatWaitsLiftsForALoadPublishedBeforeItBegan) {
    PublishFromEngine(500, 4);
    RunUiThread();
    shield_->Cover("Cargando datos…", "ES", true, 4);
    RunUiThread();
    EXPECT_TRUE(shield_->isVisible());  // not newer than the baseline
    // Ends the first cover so that the next one starts afresh with its own baseline. No further
    // publish follows: the remembered load 4 is newer than 3 and is enough.
    shield_->Release();
    shield_->Cover("Cargando datos…", "ES", true, 3);
    // Cover does not lift the shield within the call, even when the data is already there; that
    // happens when events run.
    EXPECT_TRUE(shield_->isVisible());
    RunUiThread();
    EXPECT_FALSE(shield_->isVisible());
    EXPECT_FALSE(shield_->State().IsCovering());
}

// A window is built, covered and fed before it is first shown.
TEST_F(LoadingShieldTest, ACoverLiftedBeforeItsWindowShowsIsDownWhenItShows) {
    QWidget window;
    window.resize(600, 400);
    auto* shield = new LoadingShield(&window);
    shield->Cover("Cargando datos…", "ES", true, 0);
    std::thread([&] { shield->CandlesPublished(40, 1); }).join();
    RunUiThread();
    EXPECT_FALSE(shield->State().IsCovering());
    window.show();
    // Showing a window also shows its children unless they were hidden explicitly, so lifting the
    // cover must hide the shield even while the window is not up.
    EXPECT_FALSE(shield->isVisible());
}

TEST_F(LoadingShieldTest, AHideOnItsWayDoesNotLiftACoverThatBeganAfterIt) {
    shield_->Cover("Generando datos simulados…", "ES", false, 0);
    PublishFromEngine(10, 2);  // evaluation posted, not run yet
    // The pending evaluation would have lifted the first cover, with its 10 candles. It runs
    // against the cover in force by then, and load 2 is not newer than the baseline of 2.
    shield_->Cover("Recargando velas…", "ES", true, 2);
    RunUiThread();
    EXPECT_TRUE(shield_->isVisible());
    EXPECT_TRUE(shield_->State().IsCovering());
    EXPECT_EQ(shield_->TitleText(), "Recargando velas…");
}

TEST_F(LoadingShieldTest, ManyPublishesQueueOneEvaluation) {
    shield_->Cover("Cargando datos…", "ES", true, 0);
    std::thread([&] {
        for (int i = 0; i < 1000; ++i) shield_->CandlesPublished(i, 0);
    }).join();
    // One pending post carries the newest counts.
    EXPECT_EQ(QCoreApplication::instance()->thread(), shield_->thread());
    RunUiThread();
    // Up to 999 candles were published, but the load count stayed at the baseline of 0.
    EXPECT_TRUE(shield_->isVisible());
    PublishFromEngine(1000, 1);
    RunUiThread();
    EXPECT_FALSE(shield_->isVisible());
}

TEST_F(LoadingShieldTest, ProgressPerStageAndCoveringAgainKeepsIt) {
    shield_->Advance(2);  // hidden: nothing
    EXPECT_FALSE(shield_->IsAdvancing());
    shield_->Cover("Cargando datos…", "ES", true, 0);
    EXPECT_FALSE(shield_->ProgressIsDeterminate());
    shield_->Advance(2);
    EXPECT_TRUE(shield_->ProgressIsDeterminate());
    shield_->ShowProgressAt(8);
    EXPECT_EQ(shield_->ProgressValue(), 73);
    EXPECT_EQ(shield_->TitleText(), "Cargando datos… 73 %");
    // In stage 2, position 8 gives 73 and position 0 gives 35. Going back lowers the value, so it
    // follows from the position given and is not accumulated.
    shield_->ShowProgressAt(0);
    EXPECT_EQ(shield_->TitleText(), "Cargando datos… 35 %");

    shield_->Cover("Cargando datos…", "NQ", true, 0);  // already visible: texts only
    EXPECT_TRUE(shield_->IsAdvancing());
    EXPECT_EQ(shield_->Stage(), 2);
    EXPECT_EQ(shield_->DetailText(), "NQ");
}

TEST_F(LoadingShieldTest, ASoftenedShieldLetsInputThroughAndHidesWithTheNextData) {
    QSignalSpy hidden(shield_, &LoadingShield::Hidden);
    shield_->Cover("Cargando datos…", "ES", false, 0);
    shield_->Soften();
    // Softening already reports Hidden while the shield is still on screen; the next data hides it
    // and reports a second time.
    EXPECT_EQ(hidden.count(), 1);
    EXPECT_TRUE(shield_->isVisible());
    EXPECT_TRUE(shield_->IsSoftened());
    EXPECT_TRUE(shield_->testAttribute(Qt::WA_TransparentForMouseEvents));
    PublishFromEngine(5, 0);
    RunUiThread();
    EXPECT_FALSE(shield_->isVisible());
    EXPECT_EQ(hidden.count(), 2);
}

TEST_F(LoadingShieldTest, SwallowsClicksWhileVeiled) {
    // Stands in for the chart under the shield and counts the presses that get through.
    struct Probe : QWidget {
        int presses = 0;
        using QWidget::QWidget;
        void mousePressEvent(QMouseEvent*) override { ++presses; }
    };
    Probe chart(&host_);
    chart.setGeometry(host_.rect());
    chart.show();
    shield_->Cover("Cargando datos…", "ES", false, 0);
    // The probe was created after the shield and so lies above it; without raising the shield the
    // click would land on the probe.
    shield_->raise();
    QTest::mouseClick(host_.childAt(300, 300), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(chart.presses, 0);
    shield_->Soften();
    // childAt passes over widgets that are transparent for the mouse, so the softened shield no
    // longer stands in the way.
    EXPECT_EQ(host_.childAt(300, 300), &chart);
}

TEST(LoadingStateTest, TheLongestCoverIsTwoMinutes) {
    EXPECT_EQ(vc::core::history::LoadingState::LongestCover, std::chrono::seconds(120));
}

}  // namespace
