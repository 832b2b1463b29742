#pragma once
// How the indicator settings form groups its fields: consecutive fields of one group make a
// section (a group that comes back later makes another), titled by the group ("Ajustes" for an
// empty group), each with the next of five accent colours.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Indicators/Framework/SettingField.h"

namespace vc::app::indicators {

struct SettingsSection {
    std::string Title;
    int Accent = 0;  // index into Accents
    std::vector<core::indicators::SettingField> Fields;
};

class SettingsSections {
public:
    static constexpr std::string_view Accents[] = {"#2f81f7", "#22b8a6", "#8b7cf6", "#e3a008", "#3fb950"};
    static std::vector<SettingsSection> Of(std::span<const core::indicators::SettingField> fields);
    // The position of the value among the choices; the first choice (0) when it is not there.
    static int ChoiceIndex(std::span<const std::string_view> choices, std::string_view value);
};

}  // namespace vc::app::indicators
