#pragma once
// The candles of a chart snapshot: a prefix of an array of frozen closed candles, shared with the
// engine and with other snapshots, followed by the frozen forming candle when there is one.
// Immutable; read from any thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Core/Engine/FrozenCandle.h"

namespace vc::core::engine {

class CandleList {
public:
    // The list of no candle.
    static const CandleList& Empty();

    // The first closedCount entries of closed, then live when present. The engine only ever adds
    // entries beyond the closed count of every list it has handed out. An ArgumentOutOfRangeError
    // when closedCount is negative or beyond the array.
    CandleList(std::shared_ptr<const std::vector<FrozenCandle>> closed, std::int32_t closedCount,
               std::shared_ptr<const FrozenCandle> live);

    std::int32_t Count() const noexcept { return closedCount_ + (live_ ? 1 : 0); }
    std::size_t size() const noexcept { return static_cast<std::size_t>(Count()); }

    // The closed candle at the index, or the live one just after them; an ArgumentOutOfRangeError
    // naming "index" otherwise.
    const FrozenCandle& operator[](std::int64_t index) const;

    // The forming candle, or nullptr.
    const FrozenCandle* Live() const noexcept { return live_.get(); }

private:
    std::shared_ptr<const std::vector<FrozenCandle>> closed_;
    std::int32_t closedCount_;
    std::shared_ptr<const FrozenCandle> live_;
};

}  // namespace vc::core::engine
