#pragma once
// The payload text of a cached candle: one compact JSON object with the keys "O", "H", "L", "C",
// "N", "S", "Levels", "Top" in this order, numbers in their shortest round-trip form.

#include <optional>
#include <string>
#include <string_view>

#include "Storage/CandleDto.h"

namespace vc::storage {

class CandleJson {
public:
    static std::string Write(const CandleDto& candle);

    // The candle of a payload; none for the JSON null. Missing keys keep their defaults and other
    // keys are skipped. A JsonError for text that is not one JSON value, for a key of the wrong kind
    // ("N" must be a whole 32-bit number) and for a level or top trade of fewer than three numbers.
    static std::optional<CandleDto> Read(std::string_view text);
};

}  // namespace vc::storage
