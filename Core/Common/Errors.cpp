/*
 * Gives errors their throw site and turns a caught exception into text for the log or the user.
 * DescribeError follows a chain of nested exceptions through the recursive Describe, which
 * rethrows them to learn type and message. ExceptionMessage looks at the outermost error alone.
 */
#include "Core/Common/Errors.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include <fmt/format.h>

#include "Core/Common/Text.h"

namespace vc::core::common {

namespace {

// The demangler allocates with malloc, hence free as the deleter; a name it cannot decode is
// returned as it came.
std::string Demangle(const char* name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                               std::free);
    return status == 0 && out ? std::string(out.get()) : std::string(name);
}

// Depends on an exception being handled, so Describe calls it inside its catch blocks.
std::string TypeNameOfCurrent() {
    const std::type_info* t = abi::__cxa_current_exception_type();
    return t ? Demangle(t->name()) : std::string("unknown");
}

// The text nests: for A caused by B it reads A's message, " ---> ", B's message, B's stack trace,
// the end line and last A's stack trace.
void Describe(const std::exception_ptr& error, ErrorDescription& out, int depth) {
    ErrorDescription self;
    std::exception_ptr inner;
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        self.TypeName = TypeNameOfCurrent();
        self.Message = e.what();
        self.StackTrace = e.StackTrace();
        // An error thrown with std::throw_with_nested carries its cause this way; a null
        // nested_ptr() ends the chain.
        if (auto* nested = dynamic_cast<const std::nested_exception*>(&e)) inner = nested->nested_ptr();
    } catch (const std::exception& e) {
        self.TypeName = TypeNameOfCurrent();
        self.Message = e.what();
        if (auto* nested = dynamic_cast<const std::nested_exception*>(&e)) inner = nested->nested_ptr();
    } catch (...) {
        self.TypeName = TypeNameOfCurrent();
    }
    // A message may carry a peer's text: kept on its line.
    std::string text = self.Message.empty()
                           ? self.TypeName
                           : fmt::format("{}: {}", self.TypeName, Text::EscapeControlCharacters(self.Message));
    // Only the outermost error fills the separate fields; inner ones just add to FullText.
    if (depth == 0) {
        out = self;
        out.FullText = text;
    } else {
        out.FullText += fmt::format(" ---> {}", text);
    }
    // Depth runs from 0 to 16, so a longer chain is cut after 17 errors.
    if (inner && depth < 16) Describe(inner, out, depth + 1);
    if (!self.StackTrace.empty()) out.FullText += "\n   " + self.StackTrace;
    if (depth > 0) out.FullText += "\n   --- Fin del seguimiento de la excepción interna ---";
}

}  // namespace

Error::Error(const std::string& message, std::source_location where)
    : std::runtime_error(message),
      stackTrace_(fmt::format("at {} in {}:{}", where.function_name(), where.file_name(), where.line())) {}

// Passes `where` on; left out, the base would record this constructor as the throw site.
ObjectDisposedError::ObjectDisposedError(const std::string& objectName, std::source_location where)
    : Error(fmt::format("No se puede acceder a un objeto eliminado. Nombre del objeto: '{}'.", objectName), where),
      objectName_(objectName) {}

ErrorDescription DescribeError(const std::exception_ptr& error) {
    ErrorDescription out;
    if (!error) return out;
    Describe(error, out, 0);
    return out;
}

std::string ExceptionMessage(const std::exception_ptr& error) {
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "error desconocido";
    }
}

}  // namespace vc::core::common
