#include "Core/History/TickBackfill.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Core/Common/Numeric.h"

namespace vc::core::history {

namespace {

std::int64_t WholeSecond(double t) noexcept { return common::SaturateToInt64(std::floor(t)); }

}  // namespace

boost::asio::awaitable<BackfillResult> TickBackfill::FetchTradeTicksAsync(TickBatchFetcher fetch, double start,
                                                                          double end,
                                                                          ProgressCallback reportProgress,
                                                                          StopPredicate shouldStop, int maxRequests,
                                                                          BatchCallback onBatch) {
    BackfillResult result;
    std::int64_t cursor = WholeSecond(start);
    const std::int64_t endSecond = WholeSecond(end);
    const double endTime = static_cast<double>(endSecond);
    std::size_t receivedAtCursor = 0;
    int emptyBatches = 0;
    const auto skipSecond = static_cast<std::int64_t>(StalledCursorAdvanceSeconds);
    const auto emptyJump = static_cast<std::int64_t>(EmptyBatchJumpSeconds);

    while (cursor < endSecond) {
        if ((shouldStop && shouldStop()) || result.Requests >= maxRequests) {
            result.Complete = false;
            break;
        }
        const std::vector<market::Tick> batch = co_await fetch(cursor);
        ++result.Requests;

        if (batch.empty()) {
            if (++emptyBatches >= MaxConsecutiveEmptyBatches) break;  // the source has nothing more
            cursor = endSecond - cursor > emptyJump ? cursor + emptyJump : endSecond;
            receivedAtCursor = 0;
            continue;
        }
        emptyBatches = 0;

        // The first ticks of the cursor's second came with the previous page.
        const std::span<const market::Tick> fresh =
            std::span<const market::Tick>(batch).subspan(std::min(receivedAtCursor, batch.size()));
        bool reachedEnd = false;
        const std::size_t before = result.Ticks.size();
        for (const market::Tick& tick : fresh) {
            if (tick.Timestamp >= endTime)
                reachedEnd = true;
            else if (tick.Timestamp < endTime)  // a tick without a valid time is neither
                result.Ticks.push_back(tick);
        }
        if (onBatch && result.Ticks.size() > before)
            onBatch(std::span<const market::Tick>(result.Ticks).subspan(before));

        const std::int64_t lastSecond = WholeSecond(batch.back().Timestamp);
        if (reachedEnd || lastSecond >= endSecond) break;

        if (fresh.empty() || lastSecond <= cursor) {
            // The cursor's second is exhausted, or a full page fell into it: a page is asked from a
            // whole second, so the rest of that second cannot be paged. A source that completes
            // the second answers with more than a page, and nothing is missing then. A page that
            // ends before the cursor never moves it back.
            if (!fresh.empty() && lastSecond == cursor && batch.size() == static_cast<std::size_t>(TicksPerRequest) &&
                WholeSecond(batch.front().Timestamp) == cursor)
                ++result.SkippedSeconds;
            cursor += skipSecond;
            receivedAtCursor = 0;
        } else {
            receivedAtCursor = static_cast<std::size_t>(std::count_if(
                batch.begin(), batch.end(), [&](const market::Tick& t) { return WholeSecond(t.Timestamp) == lastSecond; }));
            cursor = lastSecond;
        }

        if (reportProgress) {
            const double fraction =
                (static_cast<double>(cursor) - start) / std::max(1.0, endTime - start);
            reportProgress(std::min(1.0, fraction));
        }
    }
    if (result.SkippedSeconds > 0) result.Complete = false;
    co_return result;
}

}  // namespace vc::core::history
