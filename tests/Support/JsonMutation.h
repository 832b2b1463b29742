#pragma once
// Random damage to JSON text for fuzz-style tests: changed, inserted and removed bytes, copied
// slices, deep nesting, control characters, NaN and comments; sometimes a truncated prefix.

#include <random>
#include <string>

namespace vc::test {

// Characters that make the parser take its different paths.
inline constexpr char JsonMutationAlphabet[] = "{}[]\":,\\/ \n\t0123456789.-+eEtruefalsn*#u\x7F\x80\xC3\xBF\xED\xEF";

inline std::string MutateJson(const std::string& seed, std::mt19937& rng, bool& truncated) {
    std::string s = seed;
    truncated = false;
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    auto byte = [&]() {
        return pick(4) == 0 ? static_cast<char>(pick(256))
                            : JsonMutationAlphabet[pick(sizeof JsonMutationAlphabet - 1)];
    };
    const size_t edits = 1 + pick(4);
    for (size_t k = 0; k < edits && !s.empty(); ++k) {
        switch (pick(7)) {
            case 0:
                s[pick(s.size())] = byte();
                break;
            case 1:
                s.insert(s.begin() + static_cast<long>(pick(s.size() + 1)), byte());
                break;
            case 2:
                s.erase(pick(s.size()), 1 + pick(8));
                break;
            case 3: {  // copy a slice elsewhere
                const size_t from = pick(s.size());
                const std::string slice = s.substr(from, 1 + pick(16));
                s.insert(pick(s.size() + 1), slice);
                break;
            }
            case 4: {  // deep nesting
                const size_t at = pick(s.size() + 1);
                const size_t depth = 60 + pick(20);
                s.insert(at, std::string(depth, pick(2) ? '[' : '{'));
                break;
            }
            case 5:
                s[pick(s.size())] = static_cast<char>(pick(32));
                break;
            case 6:
                s.insert(pick(s.size() + 1), pick(2) ? "NaN" : "//c\n");
                break;
        }
    }
    if (pick(6) == 0 && s == seed && seed.size() > 2) {
        s.resize(1 + pick(seed.size() - 2));
        truncated = true;
    }
    return s;
}

}  // namespace vc::test
