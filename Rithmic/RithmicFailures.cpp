/*
 * Sorts captured exceptions into connection failures, cancellations and gateway errors by
 * rethrowing them and seeing which handler matches. Callers can thus decide after a catch block
 * has ended, where a coroutine may await again.
 */
#include "Rithmic/RithmicFailures.h"

#include <boost/system/system_error.hpp>

#include "Core/Common/Errors.h"
#include "Rithmic/RithmicException.h"

namespace vc::rithmic {

namespace {

template <class E>
bool Is(const std::exception_ptr& failure) noexcept {
    // Rethrowing a null exception_ptr is undefined, so no failure matches no kind.
    if (!failure) return false;
    try {
        std::rethrow_exception(failure);
    } catch (const E&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

bool RithmicFailures::IsConnectionFailure(const std::exception_ptr& failure) noexcept {
    // An aborted Asio operation is also a system_error and therefore counts here, not as a
    // cancellation.
    return Is<boost::system::system_error>(failure) || Is<core::common::ObjectDisposedError>(failure);
}

bool RithmicFailures::IsCancellation(const std::exception_ptr& failure) noexcept {
    return Is<core::common::OperationCanceledError>(failure);
}

bool RithmicFailures::IsRithmic(const std::exception_ptr& failure) noexcept { return Is<RithmicException>(failure); }

std::string RithmicFailures::MessageOf(const std::exception_ptr& failure) {
    return core::common::ExceptionMessage(failure);
}

}  // namespace vc::rithmic
