/*
 * Keeps four fixed underlyings, each a local static built on first use, and picks one for a chart
 * as a copy. Resolve tries them in a set order: the explicit selection, then the S&P and Nasdaq
 * futures, then gold and bitcoin.
 */
#include "Core/Gamma/UnderlyingIndex.h"

#include <algorithm>
#include <cctype>

namespace vc::core::gamma {

std::string UnderlyingIndex::IndexChainUrl(std::string_view base) const {
    return std::string(base) + "_" + IndexName + ".json";
}

std::string UnderlyingIndex::EtfChainUrl(std::string_view base) const {
    return std::string(base) + EtfName + ".json";
}

const UnderlyingIndex& UnderlyingIndex::Sp500() {
    static const UnderlyingIndex value{"SPX", "SPY", 5, false, {"ES", "MES"}, std::nullopt};
    return value;
}

const UnderlyingIndex& UnderlyingIndex::Nasdaq100() {
    static const UnderlyingIndex value{"NDX", "QQQ", 25, true, {"NQ", "MNQ"}, std::nullopt};
    return value;
}

const UnderlyingIndex& UnderlyingIndex::Gold() {
    static const UnderlyingIndex value{"GC", "GLD", 5, false, {"GC", "MGC"}, "/GC1"};
    return value;
}

const UnderlyingIndex& UnderlyingIndex::Bitcoin() {
    static const UnderlyingIndex value{"BTC", "IBIT", 100, false, {"MBT", "BTC"}, "BTCUSD"};
    return value;
}

std::optional<UnderlyingIndex> UnderlyingIndex::Resolve(std::string_view selection, std::string_view symbol,
                                                        bool dorade) {
    if (selection == "sp500") return Sp500();
    if (selection == "nasdaq100") return Nasdaq100();
    std::string upper(symbol);
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto listed = [&](const UnderlyingIndex& u) {
        // "mes" arrives here as "MES" and is found; "MESZ6" equals no entry and is not.
        return std::find(u.FuturesPrefixes.begin(), u.FuturesPrefixes.end(), upper) != u.FuturesPrefixes.end();
    };
    for (const UnderlyingIndex* u : {&Sp500(), &Nasdaq100()})
        if (listed(*u)) return *u;
    // Without dorade a symbol such as "GC" resolves to none, since these two have levels only from
    // that source.
    if (dorade)
        for (const UnderlyingIndex* u : {&Gold(), &Bitcoin()})
            if (listed(*u)) return *u;
    return std::nullopt;
}

}  // namespace vc::core::gamma
