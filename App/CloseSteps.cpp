/*
 * Walks a list of clean-up callbacks inside a noexcept function, catching at each step whatever is
 * thrown.
 */
#include "App/CloseSteps.h"

#include <exception>

#include "Core/Common/AppLog.h"

namespace vc::app {

int CloseSteps::RunAll(std::string_view owner, const std::vector<Step>& steps) noexcept {
    int failures = 0;
    for (const Step& step : steps) {
        try {
            if (step.Run) step.Run();
        } catch (...) {
            ++failures;
            // Building the message can throw too, and an exception escaping a noexcept function
            // ends the process.
            try {
                core::common::AppLog::Error(std::string(owner) + ": no se pudo " + step.What, std::current_exception());
            } catch (...) {
            }
        }
    }
    return failures;
}

}  // namespace vc::app
