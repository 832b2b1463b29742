/*
 * Ties the fields of a chart's zoom to their stored keys and limits in one table, which Clamped
 * then applies.
 */
#include "Core/Settings/ChartZoomState.h"

#include "Core/Common/JsonSerializer.h"
#include "Core/Rendering/ChartGeometry.h"

namespace vc::core::settings {

using common::AbsentKeys;
using common::FieldTable;

const FieldTable<ChartZoomState>& ChartZoomState::Fields() {
    using T = FieldTable<ChartZoomState>;
    // Built on the first call and shared afterwards. The limits are ChartGeometry's own constants,
    // so a change there carries over to stored zooms; autoFit is a flag and has none.
    static const T table(AbsentKeys::Default, {
                                                  T::Member<&ChartZoomState::Zoom>(
                                                      "zoom", {.Minimum = rendering::ChartGeometry::MinZoom,
                                                               .Maximum = rendering::ChartGeometry::MaxZoom}),
                                                  T::Member<&ChartZoomState::VerticalScale>(
                                                      "verticalScale",
                                                      {.Minimum = rendering::ChartGeometry::AutoFitMinScale,
                                                       .Maximum = rendering::ChartGeometry::AutoFitMaxScale}),
                                                  T::Member<&ChartZoomState::AutoFit>("autoFit"),
                                              });
    return table;
}

// Leaves this object as it is, so the caller has to use the returned copy.
ChartZoomState ChartZoomState::Clamped() const { return Fields().Clamped(*this); }

}  // namespace vc::core::settings
