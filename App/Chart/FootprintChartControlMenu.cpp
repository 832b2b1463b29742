// The chart control's right-click menu.

#include <utility>

#include <QMenu>
#include <QTimer>

#include "App/Chart/ChartRepaintReasons.h"
#include "App/Chart/FootprintChartControl.h"
#include "Core/Brokers/OrderSuggestions.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Market/PriceMath.h"
#include "Core/Rendering/Crosshair.h"

namespace vc::app::chart {

// Builds the menu for a point without showing it. A drawing under the pointer gets a short menu of
// its own and returns early; otherwise the order entries come first, followed by deletions and
// general actions. While a drawing tool is active, both the drawing and the order entries are left
// out.
QMenu* FootprintChartControl::BuildContextMenu(double x, double y) {
    auto* menu = new QMenu(this);
    if (!tool_)
        if (const DrawingRef drawing = DrawingAt(x, y)) {
            // The delete entry acts on the current selection and not on a captured drawing, so the
            // drawing must be selected before the menu offers it.
            selected_ = drawing;
            RequestRepaint(ChartRepaintReasons::DrawingSelectedByMenu);
            menu->addAction(QStringLiteral("Propiedades…"), this, [this, drawing] { EditDrawing(drawing); });
            menu->addAction(drawing->Locked ? QStringLiteral("Desbloquear") : QStringLiteral("Bloquear"), this,
                            [this, drawing] { ToggleLock(drawing); });
            QAction* remove = menu->addAction(QStringLiteral("Borrar"), this, [this] { DeleteSelectedDrawing(); });
            // DeleteSelectedDrawing refuses locked drawings, so the entry is greyed out to match.
            remove->setEnabled(!drawing->Locked);
            return menu;
        }

    if (!tool_)
        if (const auto at = OrderPriceAt(x, y)) {
            // A price from OrderPriceAt implies that engine_ is set, so it is used here without
            // another test.
            const auto snapshot = engine_->Latest();
            // The number of decimals follows the tick size: two decimals give the format "F2", and
            // a price of 100.5 is then written with two.
            const std::string format = "F" + std::to_string(core::market::PriceMath::DecimalsOf(snapshot->Instrument.TickSize));
            for (const auto& [side, kind] : core::brokers::OrderSuggestions::For(at->first, at->second)) {
                const std::string text = std::string(core::brokers::SideName(side)) + " " +
                                         std::string(core::brokers::OrderKindName(kind)) + " en " +
                                         core::common::FormatNumber(at->first, format, core::common::NumberCulture::Spanish);
                // The price is copied into the action. The order therefore asks for the price
                // written in the entry, even if the market or the axis moves while the menu is
                // open.
                menu->addAction(QString::fromStdString(text), this, [this, side, kind, price = at->first] {
                    Q_EMIT OrderRequested(static_cast<int>(side), static_cast<int>(kind), price);
                });
            }
        }
    if (!drawings_->empty()) {
        // Separators are added when something stands above them, so the menu does not begin with
        // one.
        if (!menu->isEmpty()) menu->addSeparator();
        menu->addAction(QStringLiteral("Borrar todos los dibujos"), this, [this] { ClearDrawings(); });
    }
    if (!profileRanges_.empty()) {
        if (!menu->isEmpty()) menu->addSeparator();
        if (const auto range = RangeAt(x, y))
            menu->addAction(QStringLiteral("Borrar este perfil de volumen"), this, [this, range = *range] {
                // The range is captured by value and the list is filtered at the moment of the
                // click, so ranges added while the menu was open are kept.
                ProfileRangeList kept;
                for (const auto& r : profileRanges_)
                    if (!(r == range)) kept.push_back(r);
                ChangeProfileRanges(std::move(kept));
            });
        menu->addAction(QStringLiteral("Borrar todos los perfiles de volumen"), this,
                        [this] { ChangeProfileRanges({}); });
    }
    if (!menu->isEmpty()) menu->addSeparator();
    if (showStrategiesItem_) {
        menu->addAction(QStringLiteral("Estrategias…"), this, [this] { Q_EMIT StrategiesRequested(); });
        menu->addSeparator();
    }
    menu->addAction(QStringLiteral("Recargar velas"), this, [this] { Q_EMIT ReloadRequested(); });
    menu->addAction(QStringLiteral("Refrescar velas visibles"), this, [this] { Q_EMIT RefreshRequested(); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Preferencias"), this, [this] { Q_EMIT PreferencesRequested(); });
    return menu;
}

void FootprintChartControl::ShowContextMenu(double x, double y) {
    QMenu* menu = BuildContextMenu(x, y);
    // popup returns at once while the menu stays open, so the menu cannot be freed here; it
    // deletes itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The crosshair stays on the price the orders are offered at, however the axis moves.
    if (const auto at = OrderPriceAt(x, y); at && paintedLayout_)
        if (auto crosshair = core::rendering::Crosshair::At(*paintedLayout_, x, y)) {
            menuCrosshair_ = crosshair;
            RequestRepaint(ChartRepaintReasons::MenuPrice);
        }
    // The menu held the pointer: once it is gone, the pointer may be elsewhere.
    connect(menu, &QMenu::aboutToHide, this, [this] {
        // The exchange clears the pinned crosshair and tells whether there was one, so a menu
        // opened without it causes no repaint.
        if (std::exchange(menuCrosshair_, std::nullopt)) RequestRepaint(ChartRepaintReasons::MenuPrice);
        // A zero delay postpones the pointer check until control is back in the event loop, after
        // the menu has finished handling its hide.
        QTimer::singleShot(0, this, [this] { ForgetPointerUnlessOver(); });
    });
    menu->popup(mapToGlobal(QPointF(x, y).toPoint()));
}

}  // namespace vc::app::chart
