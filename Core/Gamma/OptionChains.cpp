/*
 * Reads an option-chain document into contracts, a spot price and a last-trade time, and judges
 * whether that time is too old. Parse passes each contract symbol to ParseOptionSymbol and the
 * trade time to EasternTimestamp. A broken document structure throws, whereas an unreadable
 * symbol, quantity or timestamp only yields an empty or zero value. Conversions between New York
 * time and UTC go through the one zone object that Eastern returns.
 */
#include "Core/Gamma/OptionChains.h"

#include <nlohmann/json.hpp>

#include <cstdint>

#include "Core/Common/Errors.h"
#include "Core/Common/JsonDocument.h"
#include "Core/Common/TimeZones.h"

namespace vc::core::gamma {

using namespace std::chrono;

namespace {

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// True for an empty text; the callers fix the length beforehand.
bool AllDigits(std::string_view s) noexcept {
    for (char c : s)
        if (!IsDigit(c)) return false;
    return true;
}

// Expects only digits, and few of them: nothing here checks the characters or guards against
// overflow. The callers pass two or four.
int Number(std::string_view digits) noexcept {
    int n = 0;
    for (char c : digits) n = n * 10 + (c - '0');
    return n;
}

[[noreturn]] void Missing(std::string_view name) {
    throw common::JsonError("la cadena de opciones no tiene la propiedad \"" + std::string(name) + "\"");
}

[[noreturn]] void WrongKind(std::string_view name, std::string_view kind) {
    throw common::JsonError("en la cadena de opciones \"" + std::string(name) + "\" no es " + std::string(kind));
}

}  // namespace

// The static is initialised on the first call, also when threads race for it, and the returned
// reference stays valid until the program ends.
const common::TimeZone& OptionChains::Eastern() {
    static const common::TimeZone zone = common::TimeZone::FirstKnown({"America/New_York"});
    return zone;
}

OptionChain OptionChains::Parse(std::string_view json, sys_seconds loadedUtc) {
    const common::JsonValue root = common::JsonDocument::Parse(json);
    if (!root.is_object()) WrongKind("la raíz", "un objeto");
    const auto data = root.find("data");
    if (data == root.end()) Missing("data");
    if (!data->is_object()) WrongKind("data", "un objeto");
    const auto options = data->find("options");
    if (options == data->end()) Missing("options");
    if (!options->is_array()) WrongKind("options", "una lista");

    OptionChain chain;
    chain.LoadedUtc = loadedUtc;
    chain.Contracts.reserve(options->size());
    for (const common::JsonValue& option : *options) {
        if (!option.is_object()) WrongKind("options", "una lista de objetos");
        // A missing or non-text symbol becomes an empty view, which ParseOptionSymbol refuses, so
        // the element is skipped like any unreadable one. The view points into the JSON tree,
        // which outlives the loop.
        const auto symbolValue = option.find("option");
        const std::string_view symbol = symbolValue != option.end() && symbolValue->is_string()
                                            ? std::string_view(symbolValue->get_ref<const std::string&>())
                                            : std::string_view();
        const auto parsed = ParseOptionSymbol(symbol);
        if (!parsed) continue;
        // Open interest or volatility that is missing or not a number is stored as 0, and the
        // contract is kept.
        chain.Contracts.push_back({parsed->Root, parsed->Expiry, parsed->IsCall, parsed->Strike,
                                   NumberOf(option, "open_interest"), NumberOf(option, "iv")});
    }
    // Checked after the contracts, so a malformed element is reported before a missing price.
    const auto price = data->find("current_price");
    if (price == data->end()) Missing("current_price");
    if (!price->is_number()) WrongKind("current_price", "un número");
    chain.Spot = price->get<double>();
    const auto last = data->find("last_trade_time");
    // An unreadable time leaves LastTradeUtc empty instead of failing the whole chain.
    if (last != data->end() && last->is_string()) chain.LastTradeUtc = EasternTimestamp(last->get_ref<const std::string&>());
    return chain;
}

// Splits from the left: capital letters form the root, and the fixed-width rest gives date, side
// and strike. SPXW240510C05200000 becomes SPXW, 10 May 2024, call, 5200.
std::optional<OptionSymbol> OptionChains::ParseOptionSymbol(std::string_view symbol) {
    std::size_t rootEnd = 0;
    while (rootEnd < symbol.size() && symbol[rootEnd] >= 'A' && symbol[rootEnd] <= 'Z') ++rootEnd;
    // The rest must hold 6 date digits, 1 side letter and 8 strike digits. This length test must
    // come before the fixed offsets below are used.
    if (rootEnd == 0 || symbol.size() - rootEnd != 15) return std::nullopt;
    const std::string_view rest = symbol.substr(rootEnd);
    const std::string_view date = rest.substr(0, 6);
    const char right = rest[6];
    const std::string_view strike = rest.substr(7);
    if (!AllDigits(date) || (right != 'C' && right != 'P') || !AllDigits(strike)) return std::nullopt;
    // Two-digit years below 50 belong to the 2000s: 49 is 2049 and 50 is 1950.
    const int yy = Number(date.substr(0, 2));
    const year_month_day expiry{year{yy < 50 ? 2000 + yy : 1900 + yy}, month{static_cast<unsigned>(Number(date.substr(2, 2)))},
                                day{static_cast<unsigned>(Number(date.substr(4, 2)))}};
    // Digits alone do not make a date: 240230 would be 30 February.
    if (!expiry.ok()) return std::nullopt;
    // The strike is read in thousandths as an integer and divided once, so 05200500 gives 5200.5.
    std::int64_t thousandths = 0;
    for (char c : strike) thousandths = thousandths * 10 + (c - '0');
    return OptionSymbol{std::string(symbol.substr(0, rootEnd)), expiry, right == 'C',
                        static_cast<double>(thousandths) / 1000.0};
}

double OptionChains::NumberOf(const common::JsonValue& option, std::string_view name) {
    const auto it = option.find(name);
    return it != option.end() && it->is_number() ? it->get<double>() : 0.0;
}

std::optional<sys_seconds> OptionChains::EasternTimestamp(std::string_view text) {
    // yyyy-MM-ddTHH:mm:ss
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    // Every position except the separators must be a digit before Number reads them.
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u, 11u, 12u, 14u, 15u, 17u, 18u})
        if (!IsDigit(text[i])) return std::nullopt;
    const year_month_day date{year{Number(text.substr(0, 4))}, month{static_cast<unsigned>(Number(text.substr(5, 2)))},
                              day{static_cast<unsigned>(Number(text.substr(8, 2)))}};
    const int h = Number(text.substr(11, 2)), m = Number(text.substr(14, 2)), s = Number(text.substr(17, 2));
    // Hour 24 and second 60 are refused rather than carried into the next day or minute.
    if (!date.ok() || h > 23 || m > 59 || s > 59) return std::nullopt;
    // The offset follows the date's daylight saving: 16:00 on 10 May 2024 is 20:00 UTC.
    return EasternToUtc(local_days{date} + hours{h} + minutes{m} + seconds{s});
}

sys_seconds OptionChains::EasternToUtc(local_seconds naiveEastern) { return Eastern().ToUtc(naiveEastern); }

bool OptionChains::IsStale(std::optional<sys_seconds> lastTradeUtc, sys_seconds nowUtc) {
    // Without a trade time there is no age to measure, so no staleness is reported.
    if (!lastTradeUtc) return false;
    const local_seconds local = Eastern().ToLocal(nowUtc);
    const local_days day = floor<days>(local);
    const weekday wd{day};
    if (wd == Saturday || wd == Sunday) return false;
    const auto timeOfDay = local - day;
    // The window opens 45 minutes after 09:30, because earlier even a trade made at the open could
    // not be old enough. Both ends, 10:15 and 16:15, count as inside.
    if (timeOfDay < SessionOpenEastern + StaleAfter || timeOfDay > SessionCloseEastern) return false;
    // Strictly more: a trade from 13:00 is not stale at 13:45:00 but is one second later.
    return nowUtc - *lastTradeUtc > StaleAfter;
}

}  // namespace vc::core::gamma
