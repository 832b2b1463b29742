#pragma once
// A Boost.Signals2 combiner that calls every subscriber and logs (throttled) what one throws, so
// that a failing subscriber stops neither the code that raises the event nor the other subscribers.

#include <exception>
#include <string_view>

#include <boost/signals2/expired_slot.hpp>

#include "Core/Common/AppLog.h"

namespace vc::core::common {

class CatchingCombiner {
public:
    using result_type = void;

    // origin: static text naming the event in the log.
    explicit CatchingCombiner(std::string_view origin = "un manejador de evento") noexcept : origin_(origin) {}

    template <class Iterator>
    void operator()(Iterator first, Iterator last) const {
        for (; first != last; ++first) {
            try {
                *first;
            } catch (const boost::signals2::expired_slot&) {
            } catch (...) {
                AppLog::Uncaught(origin_, std::current_exception());
            }
        }
    }

private:
    std::string_view origin_;
};

}  // namespace vc::core::common
