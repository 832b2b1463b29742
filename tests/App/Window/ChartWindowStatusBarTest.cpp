// The connection status bar in a chart window: docked at the foot with the feed status text first,
// the default hint, following the source, and opening the connections dialog from the factory.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "App/Chart/FootprintChartControl.h"
#include "App/Window/ChartWindow.h"
#include "App/Connections/IbkrConnection.h"
#include "App/Connections/IbkrStatusBar.h"
#include "Support/Pictures.h"
#include "Support/ThemedApplication.h"

namespace chart_window_status_bar_test {

using vc::app::ChartWindow;
using vc::app::connections::IbkrConnection;
using namespace std::chrono;

// Two tests build chart windows on simulated data and read the status bar back through the
// window's own accessors. The first passes a connection and a dialog factory in the inputs, checks
// the bar's place and texts, switches chart tools on and off to watch the hint change and return,
// and ends by clicking the connections button. The second passes no connection and expects a null
// bar, while the feed status can still be read from the window.
TEST(ChartWindowStatusBarTest, TheBarSitsAtTheFootHoldsTheFeedStatusAndOpensTheConnectionsDialog) {
    const vc::test::ThemedApplication theme;
    // Declared before the window that receives its address: locals are destroyed in reverse order,
    // so the connection outlives the window.
    IbkrConnection connection(std::nullopt, {hours(1), hours(1), seconds(2)});
    ChartWindow::Inputs inputs;
    inputs.Symbol = "ES";
    inputs.SimulationSeed = 7;
    inputs.Ibkr = &connection;
    // Both stay null until the factory runs, so the checks after the click also prove that it was
    // called.
    QWidget* owner = nullptr;
    QDialog* made = nullptr;
    inputs.ConnectionsDialogFactory = [&](QWidget* parent) {
        owner = parent;
        made = new QDialog(parent);
        return made;
    };
    ChartWindow window(inputs);
    window.setAttribute(Qt::WA_DeleteOnClose, false);  // on the stack here
    window.resize(1100, 700);
    window.show();
    auto* bar = window.StatusBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->parentWidget(), &window);
    auto* root = qobject_cast<QVBoxLayout*>(window.layout());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->itemAt(root->count() - 1)->widget(), bar);  // at the foot
    // itemAt(0) returns null on an empty layout, so the count is asserted before the item is
    // dereferenced.
    ASSERT_GT(bar->LeftItems()->count(), 0);
    auto* first = qobject_cast<QLabel*>(bar->LeftItems()->itemAt(0)->widget());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text(), "● Simulado ES: emitiendo ticks");  // the feed status text
    EXPECT_EQ(bar->HintText()->text(),
              "Rueda: zoom horizontal · Rueda o arrastre sobre el eje de precios: zoom vertical · Arrastrar: mover · "
              "Doble clic: restablecer vista · Botón central: medir distancia");
    EXPECT_EQ(bar->IbkrText()->text(), "IBKR · desconectado");
    // isHidden looks at the label's own state, whether or not its parents are shown.
    EXPECT_TRUE(bar->RithmicText()->isHidden());  // no Rithmic connection
    window.RefreshStatusBar();
    EXPECT_TRUE(bar->LatencyText()->isHidden());  // simulated data has no latency
    vc::test::KeepPicture(window.grab().toImage(), "chart-window-status-bar.png");

    // The main chart's tools set the hint; putting a tool down brings the default back.
    const QString standard = bar->HintText()->text();
    struct Step {
        std::function<void()> Act;
        QString Hint;
    };
    auto* chart = window.MainChart();
    // Each tool is switched off before the next goes on, so a hint that stuck would fail at the
    // following step: the trend line sets its own text, then nullopt must bring back the standard
    // one.
    const Step steps[] = {
        {[&] { chart->SetTool(vc::core::drawings::DrawingKind::TrendLine); },
         "Línea de tendencia: clic para colocar los puntos · Esc cancela"},
        {[&] { chart->SetTool(std::nullopt); }, standard},
        {[&] { chart->SetVolumeProfileTool(true); },
         "Perfil de volumen: clic en la vela de inicio y clic en la de final · Esc cancela"},
        {[&] { chart->SetVolumeProfileTool(false); }, standard},
        {[&] { chart->SetMeasureTool(true); }, "Medir: arrastra sobre el gráfico · Esc cancela"},
        {[&] { chart->SetMeasureTool(false); }, standard},
    };
    for (const Step& step : steps) {
        step.Act();
        EXPECT_EQ(bar->HintText()->text(), step.Hint);
    }

    // click() runs its slots before returning. The dialog must therefore open without blocking, or
    // it would already be closed when its visibility is checked.
    bar->ConnectionsButton()->click();
    EXPECT_EQ(owner, &window);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isVisible());
    EXPECT_TRUE(made->isModal());
    made->close();
    // Deferred deletions normally wait for an event loop, and this test starts none, so any that
    // are queued are delivered by hand while the window still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window.CloseConfirmed();
}

TEST(ChartWindowStatusBarTest, WithoutAnInteractiveBrokersConnectionThereIsNoBar) {
    ChartWindow::Inputs inputs;
    inputs.Symbol = "ES";
    ChartWindow window(inputs);
    window.setAttribute(Qt::WA_DeleteOnClose, false);  // on the stack here
    EXPECT_EQ(window.StatusBar(), nullptr);
    EXPECT_EQ(window.FeedStatus(), "● Simulado ES: emitiendo ticks");
    // No expectation follows: the call passes by returning normally while StatusBar() is null.
    window.RefreshStatusBar();  // nothing to feed
    window.CloseConfirmed();
}

}  // namespace chart_window_status_bar_test
