#pragma once
// The process-wide instrument registry: nine built-in futures plus the instruments users add.
// Any thread may read and register at the same time.

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Market/Instrument.h"

namespace vc::core::market {

class Instruments {
public:
    using Map = std::map<std::string, Instrument, std::less<>>;

    static constexpr std::array<std::string_view, 9> BuiltinSymbols = {"MES", "MNQ", "MCL", "MGC", "MBT",
                                                                       "ES",  "NQ",  "CL",  "GC"};

    // The registry as it stands now (an immutable copy; later registrations make a new one).
    static std::shared_ptr<const Map> All();

    static std::optional<Instrument> Find(std::string_view symbol);

    // The registered instrument; a KeyNotFoundError when the symbol is not registered.
    static Instrument Get(std::string_view symbol);

    // Adds the instrument unless its symbol is taken (an entry is never replaced); true when the
    // entry now registered under the symbol has the same SecType as the given one. A new instrument
    // traded through a symbol that is not registered is refused (false, with the reason logged).
    static bool TryRegister(const Instrument& instrument);
};

}  // namespace vc::core::market
