#pragma once
// The order-reference grammar: a base, optionally followed by ":" and a strategy key. The base is
// "QZV" for every order a trading session sends, "QZV-BE" for a protective stop (a break-even stop
// or the stop leg of a bracket). Bases compare exactly, letter case included.

#include <optional>
#include <string>
#include <string_view>

namespace vc::core::brokers {

class IbOrderRefs {
public:
    static constexpr std::string_view Base = "QZV";
    static constexpr std::string_view ProtectiveBase = "QZV-BE";

    // "QZV-BE" when protective, else "QZV"; ":" and the key appended when a key is given (an empty
    // key still appends the colon).
    static std::string For(bool protective, const std::optional<std::string>& strategyKey = std::nullopt);
    // The text before the first ":", the whole reference without one; "" for an empty reference.
    static std::string_view BaseOf(std::string_view orderRef) noexcept;
    static bool IsOwn(std::string_view orderRef) noexcept;
    static bool IsProtective(std::string_view orderRef) noexcept;
    // Everything after the first ":" of an own reference; none when not own or without ":".
    static std::optional<std::string> StrategyOf(std::string_view orderRef);
};

}  // namespace vc::core::brokers
