#pragma once
// Answers a free-text search for instruments (a futures family or a stock) from the broker's
// symbol search: the asset-search rules choose which matches to offer, and each chosen one is
// completed from its contract details. A search of its own opens a short-lived read-only link with
// the client id one above the connection's and always closes it again.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "Core/Quotes/AssetCandidate.h"
#include "Core/Quotes/AssetMatch.h"
#include "Ibkr/AssetSearchOptions.h"
#include "Ibkr/TwsConnectionSettings.h"
#include "Ibkr/TwsContract.h"
#include "Ibkr/TwsContractDescription.h"
#include "Ibkr/TwsContractDetails.h"
#include "Ibkr/TwsGateway.h"

namespace vc::ibkr {

class AssetSearcher {
public:
    using Options = AssetSearchOptions;

    // With a link of its own (settings' client id + 1). A TimeoutError "el Gateway no respondió a la
    // conexión de búsqueda; ¿está su clientId en uso?" when that link does not connect in time.
    static boost::asio::awaitable<std::vector<core::quotes::AssetMatch>> SearchAsync(TwsConnectionSettings settings,
                                                                                    std::string text,
                                                                                    Options options = {});
    // Over a connected link. A TimeoutError "IBKR no respondió a la búsqueda de «<text>»" when the
    // symbol search is not answered; a candidate whose details fail or do not come is skipped.
    static boost::asio::awaitable<std::vector<core::quotes::AssetMatch>> SearchAsync(std::shared_ptr<TwsGateway> link,
                                                                                    std::string text,
                                                                                    Options options = {});

    static core::quotes::AssetCandidate ToCandidate(const TwsContractDescription& description);

    static boost::asio::awaitable<std::vector<TwsContractDescription>> MatchingSymbolsAsync(
        std::shared_ptr<TwsGateway> link, std::string text, Options options = {});
    // None when the details are missing or anything fails.
    static boost::asio::awaitable<std::optional<core::quotes::AssetMatch>> MatchOfAsync(
        std::shared_ptr<TwsGateway> link, TwsContractDescription description, Options options = {});
    // Every answer for the contract, possibly none (an error about the request ends it too). A
    // TimeoutError "IBKR no respondió con los contratos de <symbol>" when the end does not come.
    static boost::asio::awaitable<std::vector<TwsContractDetails>> ContractDetailsAsync(std::shared_ptr<TwsGateway> link,
                                                                                       TwsContract contract,
                                                                                       Options options = {});
};

}  // namespace vc::ibkr
