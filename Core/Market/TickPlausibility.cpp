#include "Core/Market/TickPlausibility.h"

#include <algorithm>
#include <chrono>

namespace vc::core::market {

TickPlausibility::TickPlausibility(Clock now, FeedClock* feed)
    : now_(now ? std::move(now) : Clock([] {
          return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
      })),
      feed_(feed ? feed : &FeedClock::Process()) {}

bool TickPlausibility::OnTimeAhead(double stamp) {
    const double computer = now_();
    clockReading_ = computer + feed_->AheadSeconds();
    if (stamp <= computer + FeedClock::ToldGapSeconds) {
        aheadRun_ = 0;
    } else {
        // Trades that agree with one another ahead of the computer's clock: the computer's is slow.
        if (aheadRun_ > 0 && stamp >= aheadRunStart_ - MaxAheadSeconds && stamp <= aheadRunStart_ + MaxAheadSeconds) {
            ++aheadRun_;
        } else {
            aheadRunStart_ = stamp;
            aheadRun_ = 1;
        }
        if (aheadRun_ >= RunThatMovesReference) {
            aheadRun_ = 0;
            if (stamp - computer > feed_->AheadSeconds()) {
                feed_->Note(stamp, computer);
                clockReading_ = computer + feed_->AheadSeconds();
            }
        }
    }
    return stamp <= clockReading_ + MaxAheadSeconds;
}

bool TickPlausibility::AdmitFar(double price) noexcept {
    if (reference_ <= 0) {
        reference_ = price;
        run_ = 0;
        return true;
    }
    if (run_ > 0 && Near(price, runStart_)) {
        if (++run_ < RunThatMovesReference) return false;
        reference_ = price;
        run_ = 0;
        return true;
    }
    runStart_ = price;
    run_ = 1;
    return false;
}

void TickPlausibility::Seed(double price) noexcept {
    if (reference_ <= 0 && price > 0 && price - price == 0) reference_ = price;
}

std::size_t TickPlausibility::AdmitBatch(std::vector<Tick>& ticks) {
    if (!HasReference()) {
        std::vector<double> prices;
        prices.reserve(ticks.size());
        for (const Tick& t : ticks)
            if (IsWellFormed(t)) prices.push_back(t.Price);
        if (!prices.empty()) {
            const auto middle = prices.begin() + static_cast<std::ptrdiff_t>(prices.size() / 2);
            std::nth_element(prices.begin(), middle, prices.end());
            Seed(*middle);
        }
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < ticks.size(); ++i)
        if (Admit(ticks[i])) {
            if (kept != i) ticks[kept] = ticks[i];
            ++kept;
        }
    const std::size_t refused = ticks.size() - kept;
    ticks.resize(kept);
    return refused;
}

}  // namespace vc::core::market
