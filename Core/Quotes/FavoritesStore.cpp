/*
 * Keeps the favourites, the watchlist and the custom instruments in one JSON file and turns stored
 * symbols into registered instruments. Reading starts at ReadRoot; Resolve then reports odd
 * values, registers the custom entries and only after that looks the symbols up, since a custom
 * symbol may be unknown to the registry until then. Changes go through Write, which reads the root
 * again and hands the whole text to BackgroundSaves. ParseCustom decides which entries load, while
 * CustomRefusal and CustomNotes repeat its tests to explain the outcome, so the three have to
 * change together.
 */
#include "Core/Quotes/FavoritesStore.h"

#include "Core/Common/BackgroundSaves.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Core/Common/AtomicFile.h"
#include "Core/Common/Errors.h"
#include "Core/Common/StoredValues.h"
#include "Core/Common/JsonFile.h"
#include "Core/Common/JsonWriter.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Market/Instruments.h"

namespace vc::core::quotes {

using common::JsonFile;
using market::Instrument;
using market::Instruments;
using Json = common::JsonValue;

namespace {

constexpr std::string_view What = "los favoritos";
// One of the lists twice: the last would drop the symbols and instruments of the others.
const JsonFile::Rules Records{.HoldsRecords = [](const common::JsonDocument::MemberPath& path) {
    return path.size() == 1 && (path[0] == "favorites" || path[0] == "watchlist" || path[0] == "custom");
}};

// A missing member and one that is not a string both give an empty text; code that has to tell
// them apart looks at the member itself, as CustomNotes does.
std::string Text(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<double> Number(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return std::nullopt;
    const double v = it->get<double>();
    return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

Json ToArray(const FavoritesStore::Symbols& symbols) {
    Json a = Json::array();
    for (const std::string& s : symbols) a.push_back(s);
    return a;
}

// An object of the store's lists (or an empty one); an object of other members only is another
// document, kept aside rather than read as the defaults and replaced by the next write.
bool Usable(const Json& root) { return JsonFile::HoldsAnyOf(root, {"favorites", "watchlist", "custom"}); }

// Ten optional decimals are enough to show the smallest tick, 1e-8, without rounding it to 0.
std::string Limit(double x) { return common::FormatNumber(x, "0.##########"); }

bool IsBuiltin(std::string_view symbol) {
    return std::find(Instruments::BuiltinSymbols.begin(), Instruments::BuiltinSymbols.end(), symbol) !=
           Instruments::BuiltinSymbols.end();
}

}  // namespace

Json FavoritesStore::ReadRoot(bool forWrite) {
    const JsonFile::Loaded loaded = JsonFile::LoadSaved(path_, What, Usable, common::LogLevel::Warning, Records);
    // Set only when this read has a warning, so a later good read does not clear an earlier one.
    if (!loaded.Warning.empty()) warning_ = loaded.Warning;
    // Only a write throws. A plain read goes on with an empty object, from which StoredSymbols
    // gives the defaults.
    if (loaded.StillInPlace && forWrite)
        throw common::Error("No se guardan los favoritos para no sobrescribir un archivo que no se puede leer ni apartar.");
    return loaded.Root ? *loaded.Root : Json::object();
}

FavoritesStore::Symbols FavoritesStore::StoredSymbols(const Json& root, std::string_view key,
                                                      std::span<const std::string_view> defaults) {
    const auto it = root.find(std::string(key));
    // An empty array is a valid list and stays empty; the defaults stand in only for a missing key
    // or another kind of value.
    if (it == root.end() || !it->is_array()) return Symbols(defaults.begin(), defaults.end());
    Symbols out;
    for (const Json& e : *it)
        if (e.is_string()) out.push_back(e.get<std::string>());
    return out;
}

std::optional<Instrument> FavoritesStore::ParseCustom(const Json& object) {
    if (!object.is_object()) return std::nullopt;
    Instrument i;
    i.Symbol = Text(object, "symbol");
    const auto tick = Number(object, "tick_size");
    // The symbol and a tick size in range are the two members an entry must have. Others that are
    // missing or of the wrong kind get a default, and beyond this line only a start price or point
    // value above its maximum refuses the entry.
    if (i.Symbol.empty() || !tick || !(*tick >= MinCustomTickSize) || !(*tick <= MaxCustomTickSize)) return std::nullopt;
    i.Description = Text(object, "description");
    i.Exchange = Text(object, "exchange");
    i.TickSize = *tick;
    // A stored 100 counts as not given. With a tick of 1e-8 the largest start is 10, so 100
    // becomes 10 and the entry loads, while a stored 50 is refused by the check below.
    const auto start = Number(object, "simulated_start_price");
    i.SimulatedStartPrice =
        start && *start > 0 && *start != DefaultSimulatedPrice ? *start : DefaultStartPrice(i.TickSize);
    if (!(i.SimulatedStartPrice <= MaxStartPrice(i.TickSize))) return std::nullopt;
    const auto point = Number(object, "point_value");
    i.PointValue = point && *point > 0 ? *point : 1;
    if (!(i.PointValue <= MaxCustomPointValue)) return std::nullopt;
    i.TradeSymbol = Text(object, "trade_symbol");
    i.SecType = Text(object, "sec_type");
    if (i.SecType.empty()) i.SecType = "FUT";
    i.Currency = Text(object, "currency");
    if (i.Currency.empty()) i.Currency = "USD";
    i.PrimaryExchange = Text(object, "primary_exchange");
    return i;
}

double FavoritesStore::MaxStartPrice(double tickSize) noexcept { return MaxCustomStartTicks * tickSize; }

// The tick decides only below 1e-7, where 1e9 ticks come to less than 100.
double FavoritesStore::DefaultStartPrice(double tickSize) noexcept {
    return std::min(DefaultSimulatedPrice, MaxStartPrice(tickSize));
}

// Writes the keys that ParseCustom reads; a member added to one of them but not the other would be
// lost between saving and loading.
Json FavoritesStore::CustomEntry(const Instrument& i) {
    Json o = Json::object();
    o["symbol"] = i.Symbol;
    o["description"] = i.Description;
    o["exchange"] = i.Exchange;
    o["tick_size"] = i.TickSize;
    o["simulated_start_price"] = i.SimulatedStartPrice;
    o["point_value"] = i.PointValue;
    o["trade_symbol"] = i.TradeSymbol;
    o["sec_type"] = i.SecType;
    o["currency"] = i.Currency;
    o["primary_exchange"] = i.PrimaryExchange;
    return o;
}

// After the object and symbol checks, ParseCustom gives the verdict, and the tests that follow
// only find which member to name. The closing general text is for a refusal that none of them
// explains.
std::optional<std::string> FavoritesStore::CustomRefusal(const Json& object) {
    if (!object.is_object())
        return fmt::format("un elemento de «custom» vale {}, que no es un objeto", common::StoredValues::Shown(object));
    const std::string symbol = Text(object, "symbol");
    if (symbol.empty()) return std::string("un elemento de «custom» no tiene «symbol» y no se carga");
    if (ParseCustom(object)) return std::nullopt;
    const auto shown = [&](const char* key) {
        const auto it = object.find(key);
        return it == object.end() ? std::string("falta") : common::StoredValues::Shown(*it);
    };
    const auto tick = Number(object, "tick_size");
    if (!tick || !(*tick >= MinCustomTickSize))
        return fmt::format("el instrumento «{}» no se carga: el tamaño de tick ({}) tiene que ser un número de {} en "
                           "adelante",
                           symbol, shown("tick_size"), Limit(MinCustomTickSize));
    if (!(*tick <= MaxCustomTickSize))
        return fmt::format("el instrumento «{}» no se carga: el tamaño de tick ({}) tiene que ser un número de {} como "
                           "mucho",
                           symbol, shown("tick_size"), Limit(MaxCustomTickSize));
    const auto point = Number(object, "point_value");
    if (point && *point > MaxCustomPointValue)
        return fmt::format("el instrumento «{}» no se carga: el valor del punto ({}) tiene que ser un número de {} como "
                           "mucho",
                           symbol, shown("point_value"), Limit(MaxCustomPointValue));
    // The tick and the point value have passed by now, which leaves the start price. With a tick
    // of 0.01 the most it may be is 10000000.
    const auto start = Number(object, "simulated_start_price");
    if (start && !(*start <= MaxStartPrice(*tick)))
        return fmt::format("el instrumento «{}» no se carga: el precio inicial simulado ({}) tiene que ser un número de {} "
                           "como mucho con un tick de {}",
                           symbol, shown("simulated_start_price"), Limit(MaxStartPrice(*tick)), Limit(*tick));
    return fmt::format("el instrumento «{}» no se carga", symbol);
}

// Meant for entries that CustomRefusal lets through, as TellOddValues calls it: the phrases name
// the defaults in use, which would mean nothing for an entry that is not registered.
std::vector<std::string> FavoritesStore::CustomNotes(const Json& object) {
    std::vector<std::string> notes;
    if (!object.is_object()) return notes;
    const std::string symbol = Text(object, "symbol");
    const auto note = [&](const std::string& text) {
        notes.push_back(fmt::format("el instrumento «{}»: {}", symbol, text));
    };
    for (const char* key : {"description", "exchange", "trade_symbol", "sec_type", "currency", "primary_exchange"}) {
        const auto it = object.find(key);
        if (it != object.end() && !it->is_string())
            note(common::StoredValues::WrongKind(key, *it, common::JsonValueKind::String,
                                                 std::string_view(key) == "sec_type"   ? "\"FUT\""
                                                 : std::string_view(key) == "currency" ? "\"USD\""
                                                                                      : "\"\""));
    }
    // A missing member is passed over in silence. The second argument is the value ParseCustom
    // puts in place of an unusable one, so the two have to agree.
    const auto positive = [&](const char* key, double used) {
        const auto it = object.find(key);
        if (it == object.end()) return;
        const auto number = Number(object, key);
        if (!number)
            note(common::StoredValues::WrongKind(key, *it, common::JsonValueKind::Number, Limit(used)));
        else if (!(*number > 0))
            note(fmt::format("«{}» vale {}, que no es mayor que 0; se usa {}", key, common::StoredValues::Shown(*it),
                             Limit(used)));
    };
    const auto tick = Number(object, "tick_size");
    const double start = tick ? DefaultStartPrice(*tick) : DefaultSimulatedPrice;
    positive("simulated_start_price", start);
    // This holds only when a tick was read, and one finer than 1e-7, so *tick has a value here. A
    // missing price or a stored 100 is then lowered without being wrong in itself, which the
    // helper above does not report.
    if (start < DefaultSimulatedPrice) {
        const auto it = object.find("simulated_start_price");
        const std::string fits = fmt::format("más de lo que cabe con un tick de {} ({} como mucho); se usa {}",
                                             Limit(*tick), Limit(start), Limit(start));
        if (it == object.end())
            note(fmt::format("falta «simulated_start_price» y el precio por defecto, {}, es {}",
                             Limit(DefaultSimulatedPrice), fits));
        else if (Number(object, "simulated_start_price") == DefaultSimulatedPrice)
            note(fmt::format("«simulated_start_price» vale {}, {}", common::StoredValues::Shown(*it), fits));
    }
    positive("point_value", 1);
    return notes;
}

void FavoritesStore::TellOddValues(const Json& root) const {
    common::StoredValues::Teller tell(path_);
    for (const char* key : {"favorites", "watchlist"}) {
        const auto it = root.find(key);
        if (it == root.end()) continue;
        if (!it->is_array()) {
            tell(common::StoredValues::WrongKind(key, *it, common::JsonValueKind::List, "la lista por defecto") + ".");
            continue;
        }
        for (const Json& e : *it)
            if (!e.is_string())
                tell(fmt::format("«{}» incluye {}, que no es un símbolo; se omite.", key, common::StoredValues::Shown(e)));
    }
    const auto it = root.find("custom");
    if (it == root.end()) return;
    if (!it->is_array()) {
        tell(fmt::format("«custom» vale {}, que no es una lista; no se carga ningún instrumento propio.",
                         common::StoredValues::Shown(*it)));
        return;
    }
    for (const Json& e : *it) {
        if (const std::optional<std::string> refused = CustomRefusal(e)) {
            tell(*refused + "; se conserva en el fichero sin usarlo.");
            continue;
        }
        for (const std::string& note : CustomNotes(e)) tell(note + ".");
    }
}

void FavoritesStore::RegisterCustomInstruments(const Json& root) {
    const auto it = root.find("custom");
    if (it == root.end() || !it->is_array()) return;
    // The registry's answer is ignored, so an entry it does not take does not stop the others from
    // being registered.
    for (const Json& e : *it)
        if (auto i = ParseCustom(e)) (void)Instruments::TryRegister(*i);
}

std::vector<Instrument> FavoritesStore::Resolve(const Json& root, const Symbols& symbols) {
    TellOddValues(root);
    RegisterCustomInstruments(root);
    std::vector<Instrument> out;
    // Symbols the registry does not know are dropped, so the result can be shorter than the list
    // given. RemoveFavorite counts on this, and SetOrder puts the dropped ones back.
    for (const std::string& s : symbols)
        if (auto i = Instruments::Find(s)) out.push_back(std::move(*i));
    return out;
}

std::vector<Instrument> FavoritesStore::Resolve(const Symbols& symbols) { return Resolve(ReadRoot(), symbols); }

std::vector<Instrument> FavoritesStore::Load() {
    // One root serves both the list and the custom entries, so the symbols are resolved against
    // the same state of the file they came from.
    const Json root = ReadRoot();
    return Resolve(root, StoredSymbols(root, "watchlist", DefaultSymbols));
}

std::vector<Instrument> FavoritesStore::Favorites() {
    const Json root = ReadRoot();
    std::vector<Instrument> out = Resolve(root, StoredSymbols(root, "favorites", DefaultFavorites));
    // Covers a stored list that is empty as well as one whose symbols are all unknown.
    if (out.empty()) out = Resolve(root, Symbols(DefaultFavorites.begin(), DefaultFavorites.end()));
    return out;
}

// ReadRoot throws before the change runs when the file can be neither read nor moved aside, so
// nothing is handed over then. The change edits the fresh root in place, which keeps the members
// it does not touch.
template <class Change>
void FavoritesStore::Write(Change&& change) {
    Json root = ReadRoot(true);
    change(root);
    common::BackgroundSaves::Save(path_, {.Naming = common::TempNaming::AppendSuffix, .KeepOriginalCopy = true},
                                  "los favoritos", common::JsonWriter::Write(root));
}

FavoritesStore::~FavoritesStore() { common::BackgroundSaves::Finish(path_); }

bool FavoritesStore::Add(const Instrument& instrument, std::string_view key, std::span<const std::string_view> defaults) {
    // Registration comes first because the entry stored below is looked up in the registry.
    if (!Instruments::TryRegister(instrument)) return false;
    Write([&](Json& root) {
        // With no stored list, the defaults are written out together with the new symbol: adding
        // ABC to a file without "watchlist" stores ES, NQ, GC, CL, MBT and ABC.
        Symbols symbols = StoredSymbols(root, key, defaults);
        if (std::find(symbols.begin(), symbols.end(), instrument.Symbol) == symbols.end())
            symbols.push_back(instrument.Symbol);
        root[std::string(key)] = ToArray(symbols);

        const auto it = root.find("custom");
        Json custom = it != root.end() && it->is_array() ? *it : Json::array();
        const bool listed = std::any_of(custom.begin(), custom.end(), [&](const Json& e) {
            return e.is_object() && Text(e, "symbol") == instrument.Symbol;
        });
        // The entry is built from what the registry holds for the symbol and not from the
        // argument, so the file matches the registry. Built-in instruments need no entry to be
        // found again.
        if (!listed && !IsBuiltin(instrument.Symbol))
            if (auto registered = Instruments::Find(instrument.Symbol)) custom.push_back(CustomEntry(*registered));
        // With nothing to store the member is left as it was, so adding a built-in instrument does
        // not create an empty list.
        if (!custom.empty()) root["custom"] = std::move(custom);
    });
    return true;
}

bool FavoritesStore::AddFavorite(const Instrument& instrument) { return Add(instrument, "favorites", DefaultFavorites); }

bool FavoritesStore::AddToWatchlist(const Instrument& instrument) {
    return Add(instrument, "watchlist", DefaultSymbols);
}

bool FavoritesStore::RemoveFavorite(std::string_view symbol) {
    const Json root = ReadRoot();
    Symbols favorites = StoredSymbols(root, "favorites", DefaultFavorites);
    const auto it = std::find(favorites.begin(), favorites.end(), symbol);
    // The count is of favourites that resolve, not of stored symbols: with ES and one unknown
    // symbol stored it is 1, and ES stays. Without ES, Favorites would fall back to the default
    // list.
    if (it == favorites.end() || Resolve(root, favorites).size() <= 1) return false;
    favorites.erase(it);
    Write([&](Json& r) { r["favorites"] = ToArray(favorites); });
    return true;
}

void FavoritesStore::RemoveFromWatchlist(std::string_view symbol) {
    Symbols watchlist = StoredSymbols(ReadRoot(), "watchlist", DefaultSymbols);
    const auto it = std::find(watchlist.begin(), watchlist.end(), symbol);
    if (it == watchlist.end()) return;
    // Unlike the favourites, the watchlist may become empty; it is then stored as an empty array,
    // which Load does not replace with the defaults.
    watchlist.erase(it);
    Write([&](Json& r) { r["watchlist"] = ToArray(watchlist); });
}

bool FavoritesStore::SetOrder(const Symbols& order) {
    const Json root = ReadRoot();
    const Symbols stored = StoredSymbols(root, "watchlist", DefaultSymbols);
    Symbols resolved;
    // Resolve also registers the custom instruments, so it has to run before the Find calls below,
    // which would otherwise take custom symbols for unknown ones.
    for (const Instrument& i : Resolve(root, stored)) resolved.push_back(i.Symbol);
    Symbols given = order;
    std::sort(resolved.begin(), resolved.end());
    std::sort(given.begin(), given.end());
    // Comparing sorted copies ignores the order but not the number of times a symbol occurs, so a
    // repeated or left out symbol is refused.
    if (resolved != given) return false;
    // Symbols that do not resolve are not in the caller's order, so they are added at the end
    // instead of being lost. With ES, OLD and NQ stored and OLD unknown, the order NQ, ES is
    // written as NQ, ES, OLD.
    Symbols next = order;
    for (const std::string& s : stored)
        if (!Instruments::Find(s)) next.push_back(s);
    Write([&](Json& r) { r["watchlist"] = ToArray(next); });
    return true;
}

}  // namespace vc::core::quotes
