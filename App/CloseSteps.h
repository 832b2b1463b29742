#pragma once
// Runs the steps of a shut-down one after the other: a step that fails is logged and the next
// one runs all the same.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vc::app {

class CloseSteps {
public:
    struct Step {
        std::string What;  // Spanish, for the log: "detener el simulador"
        std::function<void()> Run;
    };

    // Runs every step in order; each failure is logged at level Error as
    // "<owner>: no se pudo <what>" with the error. Returns how many steps failed.
    static int RunAll(std::string_view owner, const std::vector<Step>& steps) noexcept;
};

}  // namespace vc::app
