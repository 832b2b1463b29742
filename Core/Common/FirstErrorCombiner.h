#pragma once
// A Boost.Signals2 combiner that calls every subscriber and then raises the first exception one of
// them threw, so that the code raising the event can report it while no subscriber is skipped.

#include <exception>

#include <boost/signals2/expired_slot.hpp>

namespace vc::core::common {

class FirstErrorCombiner {
public:
    using result_type = void;

    template <class Iterator>
    void operator()(Iterator first, Iterator last) const {
        std::exception_ptr error;
        for (; first != last; ++first) {
            try {
                *first;
            } catch (const boost::signals2::expired_slot&) {
            } catch (...) {
                if (!error) error = std::current_exception();
            }
        }
        if (error) std::rethrow_exception(error);
    }
};

}  // namespace vc::core::common
