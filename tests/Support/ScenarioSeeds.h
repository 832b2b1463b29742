#pragma once
// Seeds and step logs of the seeded scenario tests. A test runs `ScenarioSeeds(n)`: n seeds in CI,
// VC_SCENARIO_SEEDS=N runs N seeds by hand, VC_SCENARIO_SEED=S replays seed S alone. Each scenario
// writes its steps into a `ScenarioSteps`; a failed check prints them with the command that
// replays the seed.

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace vc::test {

inline std::vector<std::uint32_t> ScenarioSeeds(std::uint32_t ciCount) {
    std::vector<std::uint32_t> seeds;
    if (const char* one = std::getenv("VC_SCENARIO_SEED"); one && *one) {
        seeds.push_back(static_cast<std::uint32_t>(std::strtoul(one, nullptr, 10)));
        return seeds;
    }
    std::uint32_t count = ciCount;
    if (const char* many = std::getenv("VC_SCENARIO_SEEDS"); many && *many)
        count = static_cast<std::uint32_t>(std::strtoul(many, nullptr, 10));
    for (std::uint32_t seed = 1; seed <= count; ++seed) seeds.push_back(seed);
    return seeds;
}

class ScenarioSteps {
public:
    explicit ScenarioSteps(std::uint32_t seed) : seed_(seed), random_(seed) {}

    std::uint32_t Seed() const noexcept { return seed_; }
    std::mt19937& Random() noexcept { return random_; }
    // A whole number in [low, high].
    int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    void Add(std::string step) { steps_.push_back(std::move(step)); }
    std::size_t Count() const noexcept { return steps_.size(); }

    // "seed 17 (VC_SCENARIO_SEED=17 replays it), steps:" and the steps numbered.
    std::string Text() const {
        std::string text = "seed " + std::to_string(seed_) + " (VC_SCENARIO_SEED=" + std::to_string(seed_) +
                           " replays it), steps:";
        for (std::size_t i = 0; i < steps_.size(); ++i) text += "\n  " + std::to_string(i + 1) + ". " + steps_[i];
        return text;
    }

private:
    std::uint32_t seed_;
    std::mt19937 random_;
    std::vector<std::string> steps_;
};

}  // namespace vc::test
