// The chart control's trading side: the state handed over by the trading panel, the lines of each
// frame, dragging lines and chips, close boxes, provisional prices and space-bar orders.

#include <algorithm>
#include <chrono>

#include "App/Chart/FootprintChartControl.h"
#include "Core/Brokers/BracketHelpers.h"
#include "Core/Brokers/OrderSuggestions.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Rendering/Crosshair.h"
#include "Core/Rendering/TradingLineGeometry.h"

namespace vc::app::chart {

using core::brokers::BracketHelpers;
using core::brokers::TradingLine;
using core::brokers::TradingLines;

namespace {

// How long a dropped price may stand in for the real one without confirmation. It is compared when
// a new trading state arrives; no timer runs for it.
constexpr auto ProvisionalLifetime = std::chrono::seconds(5);

}  // namespace

// Both members must be stored before the clean-up, which builds the standing lines from them to
// see which provisional prices have been confirmed.
void FootprintChartControl::SetTradingState(core::brokers::TradingSnapshotPtr state,
                                            std::optional<core::market::Instrument> traded) {
    tradingState_ = std::move(state);
    tradedInstrument_ = std::move(traded);
    ClearConfirmedProvisionalPrices();
    RequestRepaint(TradingRepaint);
}

void FootprintChartControl::SetBrackets(core::brokers::BracketPlans::PlanMap plans) {
    brackets_ = std::move(plans);
    RequestRepaint(TradingRepaint);
}

void FootprintChartControl::SetBreakEven(std::optional<core::brokers::BreakEvenWatch> watch) {
    breakEven_ = watch;
    RequestRepaint(TradingRepaint);
}

void FootprintChartControl::ClearProvisionalPrices() {
    // Clearing during a drag would make the line jump back under the pointer, so the request is
    // ignored until the line is released.
    if (draggedLine_) return;
    provisional_.clear();
    RequestRepaint(TradingRepaint);
}

// One builder serves two views: with overrides it gives the lines as shown, including dragged
// prices, and with null it gives the prices that really stand. ClearConfirmedProvisionalPrices
// depends on that difference.
std::vector<TradingLine> FootprintChartControl::BuildTradingLines(const TradingLines::PriceOverrides* overrides) const {
    if (!tradingState_) return {};
    // With no position, no orders and no brackets there is nothing to draw; a break-even watch
    // alone does not produce lines.
    if (tradingState_->PositionQuantity == 0 && tradingState_->Orders->empty() && brackets_.empty()) return {};
    const auto snapshot = engine_ ? engine_->Latest() : nullptr;
    // The traded instrument comes first, then the one derived from the chart's snapshot, and a
    // default one if neither exists.
    const core::market::Instrument traded = tradedInstrument_ ? *tradedInstrument_
                                            : snapshot       ? snapshot->Instrument.TradeInstrument()
                                                             : core::market::Instrument{};
    return TradingLines::Build(tradingState_->PositionQuantity, tradingState_->AveragePrice, *tradingState_->Orders,
                               traded.PointValue, snapshot ? snapshot->Bid : std::nullopt,
                               snapshot ? snapshot->Ask : std::nullopt, overrides, &brackets_, breakEven_,
                               traded.TickSize);
}

std::vector<TradingLine> FootprintChartControl::CurrentTradingLines() const { return BuildTradingLines(&provisional_); }

// Drops the prices that no longer need to cover for the broker's. If order 7 is moved from 100 to
// 101, its entry stays while the state still says 100, goes when the state says 101 or the order
// disappears, and goes anyway once the lifetime has passed.
void FootprintChartControl::ClearConfirmedProvisionalPrices() {
    if (provisional_.empty() || !tradingState_) return;
    std::map<std::int32_t, double> standing;
    for (const TradingLine& line : BuildTradingLines(nullptr))
        if (const auto key = line.Key()) standing.emplace(*key, line.Price);
    const bool expired = std::chrono::steady_clock::now() - lastDrop_ > ProvisionalLifetime;
    // The keys are copied first because erasing from the map while iterating over it would
    // invalidate the iterator in use.
    std::vector<std::int32_t> keys;
    for (const auto& [key, price] : provisional_) keys.push_back(key);
    for (const std::int32_t key : keys) {
        // The line in the user's hand keeps its price, whether expired or confirmed.
        if (draggedLine_ == key) continue;
        const double price = provisional_.at(key);
        bool drop = expired;
        // Negative keys are bracket legs and the others are order ids. A leg keeps its provisional
        // price just while the position still lacks that exit order; other legs return to their
        // stored price with the next state.
        if (key < 0) {
            drop = drop || !IsPositionExitAwaitingOrder(key);
        } else {
            const auto it = standing.find(key);
            drop = drop || it == standing.end() || it->second == price;
        }
        if (drop) provisional_.erase(key);
    }
}

core::rendering::TradingLineHits::YOfPrice FootprintChartControl::TradingY() const {
    // The layout is copied into the returned function, so the function stays valid if lastLayout_
    // changes. The callers have checked that a layout exists.
    const core::rendering::FootprintLayout layout = *lastLayout_;
    return [layout](double price) { return core::rendering::TradingLineGeometry::LineY(layout, price); };
}

// Searches the lines with their provisional prices, so a chip is found where it was dropped even
// before the broker confirms. Points below the plot are refused.
std::optional<core::brokers::TradingChip> FootprintChartControl::TradingChipAt(double x, double y) const {
    if (!lastLayout_ || y > lastLayout_->PlotHeight) return std::nullopt;
    return core::rendering::TradingLineHits::ChipAt(CurrentTradingLines(), TradingY(), lastLayout_->AxisLeft,
                                                    lastLayout_->PlotHeight, x, y, labelsGiveWayTo_,
                                                    core::rendering::OptionalSpan(labelsKeepBelow_));
}

std::optional<core::rendering::TradingLineHits::LineHit> FootprintChartControl::TradingLineAt(double x, double y) const {
    if (!lastLayout_ || y > lastLayout_->PlotHeight) return std::nullopt;
    return core::rendering::TradingLineHits::At(CurrentTradingLines(), TradingY(), lastLayout_->AxisLeft,
                                                lastLayout_->PlotHeight, x, y, labelsGiveWayTo_,
                                                    core::rendering::OptionalSpan(labelsKeepBelow_));
}

// Returns the price under the pointer and the last close, which together decide the side an order
// would have. Layout and snapshot are chosen as a pair, both painted or both latest, because
// mixing them would read a price from one frame against the close of another.
std::optional<std::pair<double, double>> FootprintChartControl::OrderPriceAt(double x, double y) const {
    // What the trader reads: the frame shown, which a newer one being painted may rescale.
    const bool shown = paintedLayout_ && paintedSnapshot_;
    const auto& layout = shown ? paintedLayout_ : lastLayout_;
    if (!layout || !engine_) return std::nullopt;
    const auto snapshot = shown ? paintedSnapshot_ : engine_->Latest();
    if (!snapshot || snapshot->Candles.Count() == 0) return std::nullopt;
    const auto crosshair = core::rendering::Crosshair::At(*layout, x, y);
    if (!crosshair) return std::nullopt;
    const auto& candles = snapshot->Candles;
    const double lastClose = candles[candles.Count() - 1].Close();
    return std::make_pair(crosshair->Price, lastClose);
}

// The key fixes the kind of order, and the side follows from where the price lies relative to the
// last close. If that gives no side, no order is requested.
void FootprintChartControl::RequestOrderWhileSpaceHeld(core::brokers::OrderKind kind, double x, double y) {
    const auto at = OrderPriceAt(x, y);
    if (!at) return;
    const auto side = core::brokers::OrderSuggestions::SideFor(kind, at->first, at->second);
    if (!side) return;
    Q_EMIT OrderRequested(static_cast<int>(*side), static_cast<int>(kind), at->first);
}

bool FootprintChartControl::PressTrading(QPointF at) {
    // Chips are tried before lines, so a press where both could match starts a chip drag. A chip
    // takes the same path from here as a line, through its line id.
    if (const auto chip = TradingChipAt(at.x(), at.y())) {
        draggedLine_ = chip->LineId;
        // The grab keeps move and release events coming when the pointer leaves the control, so
        // the drag still gets its drop. DropTradingLine releases it.
        grabMouse();
        return true;
    }
    const auto hit = TradingLineAt(at.x(), at.y());
    if (!hit) return false;
    const TradingLine& line = hit->Line;
    // A hit beside the line itself is a request to remove. The order of the cases matters: a
    // planned leg is removed from its plan, then an order with a cancel id is cancelled, and what
    // has neither closes the position.
    if (!hit->OnLine) {
        if (line.PlanOrderId && line.PlanLeg)
            Q_EMIT PlanLegRemoveRequested(*line.PlanOrderId, QString::fromStdString(*line.PlanLeg));
        else if (line.CancelOrderId)
            Q_EMIT OrderCancelRequested(*line.CancelOrderId);
        else
            Q_EMIT ClosePositionRequested();
        return true;
    }
    if (const auto key = line.Key()) {
        draggedLine_ = *key;
        grabMouse();
        return true;
    }
    return false;
}

// Requires draggedLine_ to be set. It changes just the provisional price, which the lines pick up
// on the next frame; no request goes out until the drop. A pointer outside the plot leaves the
// last price in place.
void FootprintChartControl::DragTradingLine(QPointF at) {
    if (!lastLayout_) return;
    const auto point = core::rendering::Crosshair::At(*lastLayout_, at.x(), at.y());
    if (!point) return;
    provisional_[*draggedLine_] = point->Price;
    RequestRepaint(TradingRepaint);
}

// Requires a drag in progress. It ends the drag first and then decides whether the new price is
// worth a request. An unchanged price is forgotten, while a changed one stays provisional until
// the trading state catches up.
void FootprintChartControl::DropTradingLine() {
    const std::int32_t key = *draggedLine_;
    draggedLine_.reset();
    lastDrop_ = std::chrono::steady_clock::now();
    releaseMouse();
    const std::vector<TradingLine> lines = CurrentTradingLines();
    // The order may have been filled or cancelled during the drag. Its line is then missing, and
    // no move is requested for it.
    const bool present =
        std::any_of(lines.begin(), lines.end(), [key](const TradingLine& line) { return line.Key() == key; });
    const auto provisional = provisional_.find(key);
    std::optional<double> standing;
    if (key < 0) {
        standing = OriginalLegPrice(key);
    } else if (tradingState_) {
        for (const auto& order : *tradingState_->Orders)
            if (order.OrderId == key) standing = order.Price;
    }
    // The order of the tests protects the iterator, which is read after the check against end.
    // Order 12 standing at 100 and dropped at 100 sends nothing; dropped at 101 it asks for the
    // move. A leg dropped on its entry price also counts as unmoved.
    const bool unchanged = !present || provisional == provisional_.end() ||
                           (standing && *standing == provisional->second) ||
                           (key < 0 && EntryPriceOfLeg(key) == provisional->second);
    if (unchanged) {
        // Only this line's price: another dragged line may still wait for the broker.
        if (provisional != provisional_.end()) provisional_.erase(provisional);
    } else if (key < 0) {
        // The decoded id holds the leg's name first and the order id second, while the signal
        // takes them the other way round.
        if (const auto leg = BracketHelpers::DecodeLegLineId(key))
            Q_EMIT PlanLegMoveRequested(leg->second, QString::fromStdString(leg->first), provisional->second);
    } else {
        Q_EMIT OrderMoveRequested(key, provisional->second);
    }
    RequestRepaint(TradingRepaint);
}

// Gives the price a leg had before the drag, for the comparison on drop. Legs of a pending order
// read it from their bracket plan; for the position, just "BE" has one, the trigger price. Empty
// means there is nothing to compare with.
std::optional<double> FootprintChartControl::OriginalLegPrice(std::int32_t key) const {
    const auto leg = BracketHelpers::DecodeLegLineId(key);
    if (!leg) return std::nullopt;
    if (leg->second != BracketHelpers::PositionOrderId) {
        const auto it = brackets_.find(leg->second);
        return it == brackets_.end() ? std::nullopt : it->second->PriceOf(leg->first);
    }
    if (leg->first == "BE" && breakEven_) return breakEven_->TriggerPrice;
    return std::nullopt;
}

// Finds the price the leg starts from: that of its parent order or, for the position, the average
// price. With no such order or no open position it is empty, and an empty value does not equal the
// dropped price, so the move goes ahead.
std::optional<double> FootprintChartControl::EntryPriceOfLeg(std::int32_t key) const {
    const auto leg = BracketHelpers::DecodeLegLineId(key);
    if (!leg || !tradingState_) return std::nullopt;
    if (leg->second != BracketHelpers::PositionOrderId) {
        for (const auto& order : *tradingState_->Orders)
            if (order.OrderId == leg->second) return order.Price;
        return std::nullopt;
    }
    if (tradingState_->PositionQuantity != 0) return tradingState_->AveragePrice;
    return std::nullopt;
}

bool FootprintChartControl::IsPositionExitAwaitingOrder(std::int32_t key) const {
    const auto leg = BracketHelpers::DecodeLegLineId(key);
    // "BE" is left out because its price comes from the break-even watch and not from an exit
    // order, so it has none to wait for.
    if (!leg || leg->second != BracketHelpers::PositionOrderId || leg->first == "BE" || !tradingState_) return false;
    const auto missing = BracketHelpers::MissingExitLegs(tradingState_->PositionQuantity, *tradingState_->Orders);
    return std::find(missing.begin(), missing.end(), leg->first) != missing.end();
}

}  // namespace vc::app::chart
