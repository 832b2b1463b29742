#pragma once

#include <optional>

#include "Core/Options/ChainQuoteView.h"

namespace vc::core::options {

// One strike of the chain window: the call's and the put's quote, each absent when that option is
// not subscribed.
struct ChainRow {
    double Strike = 0;
    std::optional<ChainQuoteView> Call;
    std::optional<ChainQuoteView> Put;

    bool operator==(const ChainRow& o) const noexcept {
        return common::SameDouble(Strike, o.Strike) && Call == o.Call && Put == o.Put;
    }
};

}  // namespace vc::core::options
