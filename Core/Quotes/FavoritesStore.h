#pragma once
// The favourite instruments, the watchlist and the custom instruments found by a symbol search,
// in "favorites.json". Every operation reads the file again (or the last save not in it yet);
// keys the store does not know are kept when it writes. Writes go to the file's writer thread
// (BackgroundSaves) and return at once; a write that fails or runs long is told there. Custom instruments are registered in the process-wide registry.

#include <array>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Common/JsonValue.h"
#include "Core/Market/Instrument.h"

namespace vc::core::quotes {

class FavoritesStore {
public:
    static constexpr std::string_view FileName = "favorites.json";
    static constexpr std::array<std::string_view, 5> DefaultSymbols = {"ES", "NQ", "GC", "CL", "MBT"};
    static constexpr std::array<std::string_view, 4> DefaultFavorites = {"ES", "NQ", "GC", "CL"};
    static constexpr double DefaultSimulatedPrice = 100;
    // The smallest tick size of a custom instrument (a smaller one leaves no price on the grid).
    static constexpr double MinCustomTickSize = 1e-8;
    // The largest tick size of a custom instrument: far coarser than any exchange's, and small
    // enough that every price of the 32-bit grid (2^31 ticks, 2.1e15 at this tick) stays below 2^53,
    // held exactly by a double, so prices, the axis and the candles never overflow.
    static constexpr double MaxCustomTickSize = 1e6;
    // The largest simulated start price of a custom instrument, in its ticks: prices on a chart are
    // whole ticks in 32 bits, and the simulated walk needs room above its start.
    static constexpr double MaxCustomStartTicks = 1e9;
    static double MaxStartPrice(double tickSize) noexcept;
    // The start price of an entry that gives none (or DefaultSimulatedPrice, which the program
    // writes for every found instrument): DefaultSimulatedPrice, or the largest start on the grid
    // when the tick is too fine for it.
    static double DefaultStartPrice(double tickSize) noexcept;
    // The largest point value of a custom instrument (money amounts stay finite).
    static constexpr double MaxCustomPointValue = 1e9;

    using Symbols = std::vector<std::string>;
    using Json = common::JsonValue;

    explicit FavoritesStore(std::filesystem::path path) : path_(std::move(path)) {}
    // Waits for the saves handed over (at most BackgroundSaves::EndWait), telling what is left.
    ~FavoritesStore();
    FavoritesStore(const FavoritesStore&) = delete;
    FavoritesStore& operator=(const FavoritesStore&) = delete;

    // The watchlist as registered instruments ("watchlist", or DefaultSymbols when the key is
    // missing or not an array).
    std::vector<market::Instrument> Load();

    // The favourites; the instruments of DefaultFavorites when the stored list gives none.
    std::vector<market::Instrument> Favorites();

    bool AddFavorite(const market::Instrument& instrument);
    bool AddToWatchlist(const market::Instrument& instrument);

    // False, and nothing written, when the registry refuses the instrument (its symbol is taken
    // by another security type). Otherwise appends the symbol to the key's list (once) and
    // remembers a non-built-in instrument under "custom".
    bool Add(const market::Instrument& instrument, std::string_view key, std::span<const std::string_view> defaults);

    // False for a symbol that is not a favourite, or for the last favourite that resolves.
    bool RemoveFavorite(std::string_view symbol);
    void RemoveFromWatchlist(std::string_view symbol);

    // Reorders the watchlist; false, and nothing written, unless `order` holds exactly the
    // symbols of the resolved watchlist.
    bool SetOrder(const Symbols& order);

    // The registered instruments of the symbols, in order, after registering the custom ones.
    std::vector<market::Instrument> Resolve(const Symbols& symbols);

    // The warning of the last read that found the file unusable (it is then kept aside as
    // "<name>.corrupt-<time>"); empty otherwise.
    const std::string& Warning() const noexcept { return warning_; }

    static Symbols StoredSymbols(const Json& root, std::string_view key, std::span<const std::string_view> defaults);
    static void RegisterCustomInstruments(const Json& root);
    static std::optional<market::Instrument> ParseCustom(const Json& object);
    // Why a custom entry is not registered, naming the value; none when it is.
    static std::optional<std::string> CustomRefusal(const Json& object);
    // The members of a registered custom entry that are not used as written (a value of the wrong
    // kind, a start price or point value that is not above 0, a default start price beyond the
    // grid of its tick), one Spanish phrase each.
    static std::vector<std::string> CustomNotes(const Json& object);
    static Json CustomEntry(const market::Instrument& instrument);

private:
    // The file's object, or an empty one. For a write, a file that is unusable and could not be
    // moved aside is an Error, so that it is never overwritten.
    Json ReadRoot(bool forWrite = false);
    std::vector<market::Instrument> Resolve(const Json& root, const Symbols& symbols);
    // Tells once per run (logged, FileNotices) each value of the file that is not used as written:
    // lists of the wrong kind, symbols that are not texts, refused custom entries (the file keeps
    // them) and custom members replaced by their defaults.
    void TellOddValues(const Json& root) const;
    // Re-reads the file, applies the change and hands it over whole (temporary file, rename,
    // one-time ".bak-original").
    template <class Change>
    void Write(Change&& change);

    std::filesystem::path path_;
    std::string warning_;
};

}  // namespace vc::core::quotes
