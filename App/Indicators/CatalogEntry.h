#pragma once

#include <string>

namespace vc::app::indicators {

// One indicator of the catalogue as its card shows it.
struct CatalogEntry {
    std::string Key;
    std::string Title;
    std::string Category;
    std::string Detail;
    std::string SettingsSummary;  // may be empty
    bool OnlyOne = false;         // the indicator allows one instance
    int Count = 0;                // instances on the chart when the catalogue opened

    bool operator==(const CatalogEntry&) const = default;
};

}  // namespace vc::app::indicators
