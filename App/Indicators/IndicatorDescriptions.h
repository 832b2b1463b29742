#pragma once
// What the indicator catalogue says of each indicator: its category, in the catalogue's category
// order, its description. The indicators know nothing of it.

#include <span>
#include <string_view>


namespace vc::app::indicators {

class IndicatorDescriptions {
public:
    static constexpr std::string_view Other = "Otros";
    static std::span<const std::string_view> CategoryOrder();
    // Position of the category in the order; -1 for one outside it ("Otros").
    static int CategoryPosition(std::string_view category);
    // "Otros" for a key without a category; empty for a key without a description.
    static std::string_view CategoryOf(std::string_view key);
    static std::string_view DescriptionOf(std::string_view key);
};

}  // namespace vc::app::indicators
