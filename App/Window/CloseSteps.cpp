/*
 * Gives each step its own try block, so an exception of whatever type is counted and logged
 * without stopping the steps behind it. The direct and the awaited form share the same logging
 * helper.
 */
#include "App/Window/CloseSteps.h"

#include <exception>

#include "Core/Common/AppLog.h"

namespace vc::app {

namespace {

void LogFailure(std::string_view owner, const std::string& what, const std::exception_ptr& error) noexcept {
    // Writing the log may throw as well. Swallowing that keeps the noexcept promise, which would
    // otherwise end the program in the middle of a shut-down.
    try {
        core::common::AppLog::Error(std::string(owner) + ": no se pudo " + what, error);
    } catch (...) {
    }
}

}  // namespace

int CloseSteps::RunAll(std::string_view owner, const std::vector<Step>& steps) noexcept {
    int failures = 0;
    for (const Step& step : steps) {
        try {
            // An empty function is skipped and does not count as a failure.
            if (step.Run) step.Run();
        } catch (...) {
            ++failures;
            LogFailure(owner, step.What, std::current_exception());
        }
    }
    return failures;
}

boost::asio::awaitable<int> CloseSteps::AwaitAll(std::string owner, std::vector<AsyncStep> steps) {
    int failures = 0;
    for (AsyncStep& step : steps) {
        std::exception_ptr failure;
        try {
            co_await std::move(step.Work);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            ++failures;
            LogFailure(owner, step.What, failure);
        }
    }
    co_return failures;
}

}  // namespace vc::app
