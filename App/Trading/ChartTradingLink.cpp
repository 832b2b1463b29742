/*
 * Wires a panel's model and a chart together in both directions. Changes of the model push a full
 * picture to the chart, and the chart's signals become calls on the model, so the chart never
 * alters orders itself. The two sides end differently: the Qt connections go with either object,
 * while those on the model's signals last until disconnected and guard the chart with a weak
 * pointer.
 */
#include "App/Trading/ChartTradingLink.h"

#include <QPointer>

#include "App/Chart/FootprintChartControl.h"
#include "App/Trading/TradingPanel.h"

namespace vc::app::trading {

using chart::FootprintChartControl;

void ChartTradingLink::ShowState(const TradingPanel& panel, FootprintChartControl& chart) {
    const core::panel::TradingPanelModel& model = panel.Model();
    // Without a session the chart gets a null state and no instrument, so what it showed of the
    // last session does not linger as current data.
    const auto& session = model.Session();
    chart.SetTradingState(session ? session->Latest() : nullptr,
                          session ? std::optional(session->TradeInstrument()) : std::nullopt);
    chart.SetBrackets(model.Plans());
    chart.ClearConfirmedProvisionalPrices();
    chart.SetBreakEven(model.ArmedBreakEven());
    chart.ClearConfirmedProvisionalPrices();
    // The repaint is requested last, when state, plans and break-even are all in place.
    chart.RequestRepaint(FootprintChartControl::TradingRepaint);
}

// Call it once for each pair: the handlers are not checked for duplicates, so a second call would
// place each chart order twice. It does not show the present state; that waits for the next change
// or a direct call of ShowState.
void ChartTradingLink::Connect(TradingPanel* panel, FootprintChartControl* chart) {
    core::panel::TradingPanelModel& model = panel->Model();
    // The model's signals know nothing of the chart's lifetime; the pointer turns null when the
    // chart is deleted, and the handlers then do nothing.
    QPointer<FootprintChartControl> target(chart);
    model.StateChanged.connect([panel, target] {
        if (target) ShowState(*panel, *target);
    });
    // The reason of the refusal is not used here; only the provisional prices are cleared.
    model.ChartOrderRejected.connect([target](const std::string&) {
        if (target) target->ClearProvisionalPrices();
    });
    // The panel is the context object, so Qt drops the connection when the panel is destroyed and
    // the raw pointer in the lambda is not used after that.
    QObject::connect(chart, &FootprintChartControl::PlanLegMoveRequested, panel,
                     [panel](int orderId, const QString& leg, double price) {
                         panel->Model().SetPlanLeg(orderId, leg.toStdString(), true, price);
                     });
    QObject::connect(chart, &FootprintChartControl::PlanLegRemoveRequested, panel,
                     [panel](int orderId, const QString& leg) {
                         panel->Model().SetPlanLeg(orderId, leg.toStdString(), false, 0);
                     });
    // Side and kind travel as plain integers and are cast without a check, so the chart must send
    // the numeric values of these two enumerations.
    QObject::connect(chart, &FootprintChartControl::OrderRequested, panel, [panel](int side, int kind, double price) {
        panel->Model().PlaceFromChart(static_cast<core::brokers::Side>(side),
                                      static_cast<core::brokers::OrderKind>(kind), price);
    });
    QObject::connect(chart, &FootprintChartControl::OrderCancelRequested, panel,
                     [panel](int orderId) { panel->Model().CancelOrder(orderId); });
    QObject::connect(chart, &FootprintChartControl::OrderMoveRequested, panel,
                     [panel](int orderId, double price) { panel->Model().MoveOrderFromChart(orderId, price); });
    // The panel's open result follows the frame on screen, so the two read the same price.
    QObject::connect(chart, &FootprintChartControl::FramePainted, panel, [panel, target] {
        if (target) panel->Model().FollowShownQuote(target->PaintedSnapshot());
    });
    QObject::connect(chart, &FootprintChartControl::ClosePositionRequested, panel,
                     [panel] { panel->Model().CloseAll(false); });
}

}  // namespace vc::app::trading
