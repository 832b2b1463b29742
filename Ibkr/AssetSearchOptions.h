#pragma once
// How long an asset search waits for its link and for the broker's answers.

#include <chrono>

namespace vc::ibkr {

struct AssetSearchOptions {
    std::chrono::milliseconds ConnectPoll{100};     // how often the own link's state is looked at
    std::chrono::milliseconds ConnectTimeout{8000};  // the own link must be connected by then
    std::chrono::milliseconds AnswerTimeout{10000};  // each answer of the broker
};

}  // namespace vc::ibkr
