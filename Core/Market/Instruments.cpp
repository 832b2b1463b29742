/*
 * Holds the instruments in an immutable map behind a mutex-guarded shared pointer. Readers take
 * the current pointer and search without the lock, while registration copies the map, extends the
 * copy and swaps it in. A map already handed out therefore never changes under its reader.
 */
#include "Core/Market/Instruments.h"

#include <mutex>

#include <fmt/format.h>

#include "Core/Common/AppLog.h"
#include "Core/Common/Errors.h"

namespace vc::core::market {

namespace {

Instruments::Map Builtins() {
    Instruments::Map m;
    // The pair builds its key before its value, so the symbol is copied before the instrument is
    // moved from.
    auto add = [&m](Instrument i) { m.emplace(i.Symbol, std::move(i)); };
    add({.Symbol = "MES", .Description = "Micro S&P 500", .Exchange = "CME", .TickSize = 0.25, .SimulatedStartPrice = 6800, .PointValue = 5});
    add({.Symbol = "MNQ", .Description = "Micro Nasdaq 100", .Exchange = "CME", .TickSize = 0.25, .SimulatedStartPrice = 24000, .PointValue = 2});
    add({.Symbol = "MCL", .Description = "Micro crudo WTI", .Exchange = "NYMEX", .TickSize = 0.01, .SimulatedStartPrice = 60, .PointValue = 100});
    add({.Symbol = "MGC", .Description = "Micro oro", .Exchange = "COMEX", .TickSize = 0.1, .SimulatedStartPrice = 4100, .PointValue = 10});
    add({.Symbol = "MBT", .Description = "Micro Bitcoin", .Exchange = "CME", .TickSize = 5, .SimulatedStartPrice = 100000, .PointValue = 0.1});
    // This entry and the three below trade through symbols added above. They bypass the check in
    // TryRegister, so a TradeSymbol missing from this list would make TradeInstrument throw.
    add({.Symbol = "ES", .Description = "S&P 500", .Exchange = "CME", .TickSize = 0.25, .SimulatedStartPrice = 6800, .PointValue = 50, .TradeSymbol = "MES"});
    add({.Symbol = "NQ", .Description = "Nasdaq 100", .Exchange = "CME", .TickSize = 0.25, .SimulatedStartPrice = 24000, .PointValue = 20, .TradeSymbol = "MNQ"});
    add({.Symbol = "CL", .Description = "Crudo WTI", .Exchange = "NYMEX", .TickSize = 0.01, .SimulatedStartPrice = 60, .PointValue = 1000, .TradeSymbol = "MCL"});
    add({.Symbol = "GC", .Description = "Oro", .Exchange = "COMEX", .TickSize = 0.1, .SimulatedStartPrice = 4100, .PointValue = 100, .TradeSymbol = "MGC"});
    return m;
}

// The mutex guards the pointer only; the map it points to is const and needs no lock.
struct Registry {
    std::mutex mutex;
    std::shared_ptr<const Instruments::Map> map = std::make_shared<const Instruments::Map>(Builtins());
};

Registry& TheRegistry() {
    // Built on first use, which the language makes safe when several threads arrive together.
    static Registry registry;
    return registry;
}

}  // namespace

std::shared_ptr<const Instruments::Map> Instruments::All() {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    return r.map;
}

std::optional<Instrument> Instruments::Find(std::string_view symbol) {
    // Holding the pointer keeps the map alive, and the iterator valid, even if a registration
    // replaces it meanwhile.
    const auto map = All();
    const auto it = map->find(symbol);
    if (it == map->end()) return std::nullopt;
    return it->second;
}

Instrument Instruments::Get(std::string_view symbol) {
    if (auto found = Find(symbol)) return *found;
    throw common::KeyNotFoundError(fmt::format("El instrumento \"{}\" no está registrado", symbol));
}

bool Instruments::TryRegister(const Instrument& instrument) {
    Registry& r = TheRegistry();
    {
        // One lock covers both lookup and swap; otherwise two threads could copy the same map and
        // one addition would be lost. It is released before the warning is logged.
        std::lock_guard lock(r.mutex);
        const auto it = r.map->find(instrument.Symbol);
        if (it != r.map->end()) return it->second.SecType == instrument.SecType;
        const std::string& through = instrument.TradeSymbol;
        // Something traded through MES needs MES registered first, while an empty or own symbol
        // needs nothing else.
        if (through.empty() || through == instrument.Symbol || r.map->contains(through)) {
            auto next = std::make_shared<Instruments::Map>(*r.map);
            next->emplace(instrument.Symbol, instrument);
            r.map = std::move(next);
            return true;
        }
    }
    // Its TradeInstrument could never be found.
    common::AppLog::Warning(fmt::format(
        "Instrumento \"{}\" rechazado: se opera a través de \"{}\", que no es un instrumento registrado",
        instrument.Symbol, instrument.TradeSymbol));
    return false;
}

}  // namespace vc::core::market
