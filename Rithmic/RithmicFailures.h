#pragma once
// Kinds of failure that the client's loops and clean-ups tell apart.

#include <exception>
#include <string>

namespace vc::rithmic {

class RithmicFailures {
public:
    // A broken, closed or refused connection: a WebSocket, TLS or I/O error (a system error), or the
    // use of a transport that was disposed.
    static bool IsConnectionFailure(const std::exception_ptr& failure) noexcept;
    // OperationCanceledError.
    static bool IsCancellation(const std::exception_ptr& failure) noexcept;
    // RithmicException.
    static bool IsRithmic(const std::exception_ptr& failure) noexcept;
    // The failure's message (what()), or a fixed text for one that is not a std::exception.
    static std::string MessageOf(const std::exception_ptr& failure);
};

}  // namespace vc::rithmic
