/*
 * Converts chart styles to their stored names and back, with Parse comparing against Name so that
 * both directions agree.
 */
#include "Core/Settings/ChartStyle.h"

namespace vc::core::settings {

std::string_view ChartStyles::Name(ChartStyle style) noexcept {
    switch (style) {
        case ChartStyle::Candles: return "Candles";
        case ChartStyle::Line: return "Line";
        case ChartStyle::HeikinAshi: return "HeikinAshi";
    }
    return "Candles";
}

std::optional<ChartStyle> ChartStyles::Parse(std::string_view text) noexcept {
    for (ChartStyle s : {ChartStyle::Candles, ChartStyle::Line, ChartStyle::HeikinAshi}) {
        if (text == Name(s)) return s;
        // Only a single digit counts: "2" gives HeikinAshi, while "02" gives nothing.
        if (text.size() == 1 && text[0] == static_cast<char>('0' + static_cast<int>(s))) return s;
    }
    return std::nullopt;
}

}  // namespace vc::core::settings
