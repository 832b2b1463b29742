/*
 * Swaps the flag atomically, so setting the value it already has returns before the signal is
 * raised.
 */
#include "Core/Common/AmountPrivacy.h"

namespace vc::core::common {

boost::signals2::signal<void()>& AmountPrivacy::Changed() {
    static boost::signals2::signal<void()> changed;
    return changed;
}

void AmountPrivacy::Set(bool hidden) {
    if (hidden_.exchange(hidden) == hidden) return;
    Changed()();
}

}  // namespace vc::core::common
