#include "Core/Settings/ChartZoomState.h"

#include "Core/Common/JsonSerializer.h"

namespace vc::core::settings {

using common::AbsentKeys;
using common::FieldTable;

const FieldTable<ChartZoomState>& ChartZoomState::Fields() {
    using T = FieldTable<ChartZoomState>;
    static const T table(AbsentKeys::Default, {
                                                  T::Member<&ChartZoomState::Zoom>("zoom"),
                                                  T::Member<&ChartZoomState::VerticalScale>("verticalScale"),
                                                  T::Member<&ChartZoomState::AutoFit>("autoFit"),
                                              });
    return table;
}

}  // namespace vc::core::settings
