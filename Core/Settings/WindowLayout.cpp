/*
 * Supplies the starting values of a new chart window and the table that ties each WindowLayout
 * member to its key in the file. The table is the one place where members and keys meet, so a
 * member without a row there has no key, even though the defaulted comparison in the struct
 * already takes it into account.
 */
#include "Core/Settings/WindowLayout.h"

#include "Core/Common/JsonSerializer.h"

namespace vc::core::settings {

using common::AbsentKeys;
using common::FieldTable;

// Sets only what the struct's own initialisers leave unusable: the texts start empty and both
// sizes start at 0. The rest keeps its initial value, such as position 0, 0, a visible left panel,
// and 0 or empty for what is not recorded.
WindowLayout WindowLayout::DefaultWindow() {
    WindowLayout w;
    w.Symbol = "ES";
    w.TimeframeCode = "M5";
    w.Width = 1100;
    w.Height = 700;
    return w;
}

const FieldTable<WindowLayout>& WindowLayout::Fields() {
    using T = FieldTable<WindowLayout>;
    // Built on the first call and shared by later ones; the language makes that first construction
    // thread-safe. Keys need not match member names (TimeframeCode is "timeframe", FootprintMode
    // is "footprint"), so a member can be renamed freely, while a changed key no longer matches
    // the one in files already written.
    static const T table(AbsentKeys::Default, {
                                                  T::Member<&WindowLayout::Symbol>("symbol"),
                                                  T::Member<&WindowLayout::TimeframeCode>("timeframe"),
                                                  T::Member<&WindowLayout::X>("x"),
                                                  T::Member<&WindowLayout::Y>("y"),
                                                  T::Member<&WindowLayout::Width>("width"),
                                                  T::Member<&WindowLayout::Height>("height"),
                                                  T::Member<&WindowLayout::IsMaximized>("isMaximized"),
                                                  T::Member<&WindowLayout::LeftPanelVisible>("leftPanelVisible"),
                                                  T::Member<&WindowLayout::ChartZooms>("chartZooms"),
                                                  T::Member<&WindowLayout::DrawingToolbarsCollapsed>("drawingToolbarsCollapsed"),
                                                  T::Member<&WindowLayout::LeftPanelWidth>("leftPanelWidth"),
                                                  T::Member<&WindowLayout::ChartsSplit>("chartsSplit"),
                                                  T::Member<&WindowLayout::SideSplit>("sideSplit"),
                                                  T::Member<&WindowLayout::HistoryDays>("historyDays"),
                                                  T::Member<&WindowLayout::SideHistoryDays>("sideHistoryDays"),
                                                  T::Member<&WindowLayout::SideTimeframes>("sideTimeframes"),
                                                  T::Member<&WindowLayout::FootprintMode>("footprint"),
                                                  T::Member<&WindowLayout::Style>("style"),
                                                  T::Member<&WindowLayout::StrategiesKey>("strategiesKey"),
                                                  T::Member<&WindowLayout::TradingPanelVisible>("tradingPanelVisible"),
                                                  T::Member<&WindowLayout::LegendsUnfolded>("legendsUnfolded"),
                                                  T::Member<&WindowLayout::LeftPanelTab>("leftPanelTab"),
                                              });
    return table;
}

}  // namespace vc::core::settings
