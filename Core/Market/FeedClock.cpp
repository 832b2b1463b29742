#include "Core/Market/FeedClock.h"

#include <cmath>

#include <fmt/format.h>

namespace vc::core::market {

FeedClock& FeedClock::Process() {
    static FeedClock clock;
    return clock;
}

std::string FeedClock::GapText(double gap) {
    const auto seconds = static_cast<long long>(std::llround(std::abs(gap)));
    const long long hours = seconds / 3600, minutes = seconds / 60 % 60, rest = seconds % 60;
    std::string amount;
    if (hours > 0) amount = minutes > 0 ? fmt::format("{} h {} min", hours, minutes) : fmt::format("{} h", hours);
    else if (minutes > 0) amount = rest > 0 ? fmt::format("{} min {} s", minutes, rest) : fmt::format("{} min", minutes);
    else amount = fmt::format("{} s", rest);
    return fmt::format("El reloj del ordenador va {} {} de la hora del mercado; los ticks se siguen grabando con la "
                       "hora del mercado. Conviene poner en hora el reloj del sistema.",
                       amount, gap > 0 ? "por detrás" : "por delante");
}

void FeedClock::Note(double feedNow, double computerNow) {
    const double gap = feedNow - computerNow;
    if (!std::isfinite(gap) || std::abs(gap) > MaxGapSeconds) return;
    ahead_.store(gap > 0 ? gap : 0, std::memory_order_relaxed);
    if (std::abs(gap) > ToldGapSeconds && !told_.exchange(true)) GapFound(gap);
}

}  // namespace vc::core::market
