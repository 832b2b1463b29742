/*
 * Ties each profile parameter to a text key in one table that all callers share.
 */
#include "Core/Indicators/Profiles/ProfileSettings.h"

namespace vc::core::indicators {

const common::FieldTable<ProfileSettings>& ProfileSettings::Fields() {
    using T = common::FieldTable<ProfileSettings>;
    using S = ProfileSettings;
    // A function-local static, so the first call builds it thread-safely. The keys are written
    // apart from the member pointers: renaming a member leaves its key as it was.
    static const T table(common::AbsentKeys::ZeroValue, {
                                                            T::Member<&S::ValueAreaPercent>("ValueAreaPercent"),
                                                            T::Member<&S::ValueAreaStep>("ValueAreaStep"),
                                                            T::Member<&S::HighVolumePercentile>("HighVolumePercentile"),
                                                            T::Member<&S::LowVolumePercentile>("LowVolumePercentile"),
                                                            T::Member<&S::MinimumDeltaPeak>("MinimumDeltaPeak"),
                                                        });
    return table;
}

}  // namespace vc::core::indicators
