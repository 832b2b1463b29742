#include "Core/Market/TickPlausibility.h"

namespace vc::core::market {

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

}  // namespace vc::core::market
