#pragma once
// What a settings dialog knows of one field of a settings record: its caption and section, the
// limits and step of a numeric editor, the choices of a drop-down list, what a text holds and the
// explanation shown on hover. Texts are Spanish; empty means absent.

#include <limits>
#include <span>
#include <string_view>

namespace vc::core::common {

struct FieldInfo {
    std::string_view Label;
    std::string_view Group = "General";
    double Minimum = -std::numeric_limits<double>::infinity();
    double Maximum = std::numeric_limits<double>::infinity();
    double Step = 1.0;
    std::span<const std::string_view> Choices;       // the values a text may hold, in display order
    std::span<const std::string_view> ChoiceLabels;  // the texts shown for the choices
    std::string_view TextKind;                       // "color", "time" or empty for plain text
    std::string_view Tooltip;
};

}  // namespace vc::core::common
