/*
 * Cuts an ordered run of setting fields into titled, coloured sections in one pass, and finds a
 * value's place in a list of choices.
 */
#include "App/Indicators/SettingsSections.h"

#include <algorithm>

namespace vc::app::indicators {

std::vector<SettingsSection> SettingsSections::Of(std::span<const core::indicators::SettingField> fields) {
    std::vector<SettingsSection> sections;
    bool started = false;
    std::string_view group;
    for (const auto& field : fields) {
        // Without started, a first field with an empty group would equal the initial group, and
        // sections.back() would be called on an empty vector.
        if (!started || field.Info().Group != group) {
            started = true;
            group = field.Info().Group;
            SettingsSection section;
            section.Title = group.empty() ? std::string("Ajustes") : std::string(group);
            // The accents repeat: the sixth section has 5 % 5 = 0 and takes the first colour
            // again.
            section.Accent = static_cast<int>(sections.size() % std::size(Accents));
            sections.push_back(std::move(section));
        }
        sections.back().Fields.push_back(field);
    }
    return sections;
}

int SettingsSections::ChoiceIndex(std::span<const std::string_view> choices, std::string_view value) {
    const auto it = std::find(choices.begin(), choices.end(), value);
    return it == choices.end() ? 0 : static_cast<int>(it - choices.begin());
}

}  // namespace vc::app::indicators
