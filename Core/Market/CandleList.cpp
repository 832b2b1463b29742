/*
 * Checks the bounds of a snapshot's candles once at construction and again on each indexed read,
 * which the iterator also goes through. The list shares its array and never copies the candles.
 */
#include "Core/Market/CandleList.h"

#include <fmt/format.h>

#include "Core/Common/Errors.h"

namespace vc::core::market {

const CandleList& CandleList::Empty() {
    static const CandleList empty(std::make_shared<const std::vector<FrozenCandle>>(), 0, nullptr);
    return empty;
}

CandleList::CandleList(std::shared_ptr<const std::vector<FrozenCandle>> closed, std::int32_t closedCount,
                       std::shared_ptr<const FrozenCandle> live)
    : closed_(std::move(closed)), closedCount_(closedCount), live_(std::move(live)) {
    const std::size_t available = closed_ ? closed_->size() : 0;
    // The sign is tested first, because a negative count cast to size_t would become huge.
    if (closedCount_ < 0 || static_cast<std::size_t>(closedCount_) > available)
        throw common::ArgumentOutOfRangeError(
            fmt::format("closedCount: {} fuera del intervalo 0..{}", closedCount_, available));
}

const FrozenCandle& CandleList::operator[](std::int64_t index) const {
    // With closedCount 3 and a live candle, 0 to 2 are closed, 3 is live and 4 throws, even if the
    // shared array holds more.
    if (index >= 0 && index < closedCount_) return (*closed_)[static_cast<std::size_t>(index)];
    if (index == closedCount_ && live_) return *live_;
    throw common::ArgumentOutOfRangeError(fmt::format("index: {} fuera del intervalo 0..{}", index, Count() - 1));
}

}  // namespace vc::core::market
