#pragma once
// The user_tag of every order a Rithmic trading session sends: the order reference ("QZV", or
// "QZV-BE" for a protective stop, then ":" and the strategy key when there is one), "~", the
// monotonic clock's count in nanoseconds, "-" and a process-wide sequence number, so that each tag
// names one order; "-S" after it marks an exit (an order sent to close a position), which a later
// session can tell from an entry once the position is flat. Readers of the reference look only at
// what comes before "~".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vc::rithmic {

class RithmicOrderTags {
public:
    // A new unique tag; takes the next sequence number (the first tag of the run carries 1).
    static std::string Create(bool protective, const std::optional<std::string>& strategyKey, bool exit = false);

    // The strategy key of an own tag: the text after the first ":" up to the next "~" (or the end);
    // none for a tag that is not own, has no ":" or an empty key.
    static std::optional<std::string> StrategyOf(std::string_view tag);

    static bool IsOwn(std::string_view tag) noexcept;
    static bool IsProtective(std::string_view tag) noexcept;
    // An own tag marked as an exit.
    static bool IsExit(std::string_view tag) noexcept;
};

}  // namespace vc::rithmic
