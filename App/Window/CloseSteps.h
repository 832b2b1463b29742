#pragma once
// Runs the steps of a shut-down one after the other: a step that fails is logged and the next
// one runs all the same.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

namespace vc::app {

class CloseSteps {
public:
    struct Step {
        std::string What;  // Spanish, for the log: "detener el simulador"
        std::function<void()> Run;
    };
    struct AsyncStep {
        std::string What;
        boost::asio::awaitable<void> Work;
    };

    // Runs every step in order; each failure is logged at level Error as
    // "<owner>: no se pudo <what>" with the error. Returns how many steps failed.
    static int RunAll(std::string_view owner, const std::vector<Step>& steps) noexcept;

    // The same for work that is awaited: each step's work in turn, never two at once. Returns how
    // many failed.
    static boost::asio::awaitable<int> AwaitAll(std::string owner, std::vector<AsyncStep> steps);
};

}  // namespace vc::app
