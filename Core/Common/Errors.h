#pragma once
// Exceptions of the program: UTF-8 Spanish messages, with the place they were thrown from.

#include <exception>
#include <source_location>
#include <stdexcept>
#include <string>

namespace vc::core::common {

// Base of the program's own exceptions. The throw site is kept so that the log can tell
// two errors with the same type and message apart.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message,
                   std::source_location where = std::source_location::current());

    // "at <function> in <file>:<line>", the first (and only) frame we know.
    const std::string& StackTrace() const noexcept { return stackTrace_; }

private:
    std::string stackTrace_;
};

// An argument that an operation cannot work with.
class ArgumentError : public Error {
public:
    using Error::Error;
};

// An argument outside the values an operation accepts.
class ArgumentOutOfRangeError : public Error {
public:
    using Error::Error;
};

// A key that a lookup requires is not present.
class KeyNotFoundError : public Error {
public:
    using Error::Error;
};

// A value (a time, an index) outside the range that can be represented.
class OutOfRangeError : public Error {
public:
    using Error::Error;
};

// An operation that the object's current state does not allow.
class InvalidOperationError : public Error {
public:
    using Error::Error;
};

// A value handed to an operation is not of the type the operation works on.
class InvalidCastError : public Error {
public:
    using Error::Error;
};

// JSON text that breaks the reading rules, or a value that cannot be written as JSON.
class JsonError : public Error {
public:
    using Error::Error;
};

// An operation on an object that has been shut down (a disposed engine, a closed session).
class ObjectDisposedError : public Error {
public:
    explicit ObjectDisposedError(const std::string& objectName,
                                 std::source_location where = std::source_location::current());

    const std::string& ObjectName() const noexcept { return objectName_; }

private:
    std::string objectName_;
};

// An operation that was cancelled before it completed (its owner stopped).
class OperationCanceledError : public Error {
public:
    explicit OperationCanceledError(const std::string& message = "La operación fue cancelada.",
                                    std::source_location where = std::source_location::current())
        : Error(message, where) {}
};

// A wait that ran out of time before what it waited for happened.
class TimeoutError : public Error {
public:
    using Error::Error;
};

// What the log shows of an error: its type, message and stack trace, inner errors included.
struct ErrorDescription {
    std::string TypeName;
    std::string Message;
    std::string StackTrace;  // "" when unknown
    std::string FullText;    // type: message (control characters escaped), stack trace, then " ---> " inner errors
};

ErrorDescription DescribeError(const std::exception_ptr& error);

// The message of a caught error as the user reads it: "error desconocido" for one that is not a
// std::exception, "" for none.
std::string ExceptionMessage(const std::exception_ptr& error);

}  // namespace vc::core::common
