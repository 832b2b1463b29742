#pragma once
// The edits of the drawing-properties dialog.

#include <optional>
#include <string>
#include <string_view>

#include "Core/Drawings/Drawing.h"

namespace vc::core::drawings {

struct DrawingEdits {
    static constexpr std::size_t MaxTextLength = 60;  // characters

    // "#" and six lower-case hexadecimal digits, from a text with any number of leading "#" and
    // surrounding white space; none when it is not six hexadecimal digits.
    static std::optional<std::string> NormalizeColor(std::string_view text);

    static double ClampWidth(double width) noexcept;

    // The drawing with the edits its kind allows: style always; text and alarm where supported.
    // Switching the alarm on re-arms it.
    static Drawing Apply(const Drawing& drawing, DrawingStyle style, std::string_view text, bool alarm);
};

}  // namespace vc::core::drawings
