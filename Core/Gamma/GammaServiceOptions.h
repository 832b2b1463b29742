#pragma once
// What a gamma-levels service is built with; every member may be left empty.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "Core/Gamma/DoradeLevels.h"
#include "Core/Gamma/UnderlyingIndex.h"

namespace vc::core::gamma {

class GammaComparisonLog;

struct GammaServiceOptions {
    // The document at a URL; empty: the shared chain download.
    std::function<std::string(const std::string& url, std::stop_token)> Fetch;
    // Now, UTC; empty: the system clock.
    std::function<std::chrono::sys_seconds()> Clock;
    // DORADE's primary document of a symbol; empty: the shared DORADE download.
    std::function<std::string(const std::string& symbol, std::stop_token)> DoradeFetch;
    // The secondary document; empty: the shared download only when DoradeFetch is empty too.
    std::function<std::string(const std::string& symbol, std::stop_token)> DoradeSecondaryFetch;
    // Where comparisons are recorded; none: not recorded.
    std::shared_ptr<GammaComparisonLog> ComparisonLog;
    // Origins of the built-in downloads.
    std::string ChainBaseUrl{UnderlyingIndex::CboeBaseUrl};
    std::string DoradeOrigin{DoradeLevels::Origin};
    std::filesystem::path DoradeKeyPath;  // empty: DoradeLevels::KeyPath()
};

}  // namespace vc::core::gamma
