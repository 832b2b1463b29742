#pragma once
// Constants of the TWS API socket protocol as this client speaks it: text messages (server
// versions 197 to 200), the message ids it sends and reads, and the API's "unset" values.

#include <cstdint>
#include <limits>

namespace vc::ibkr {

struct TwsProtocol {
    // The client offers "v100..200"; the gateway answers with the lower of its version and ours.
    static constexpr int MinClientVersion = 100;
    static constexpr int MaxClientVersion = 200;
    // The oldest answer accepted: the first version with the current time in milliseconds.
    static constexpr int MinServerVersion = 197;

    // Versions that add fields.
    static constexpr int Submitter = 198;                     // execDetails, openOrder
    static constexpr int ImbalanceOnly = 199;                 // placeOrder, openOrder
    static constexpr int ParametrizedDaysOfExecutions = 200;  // reqExecutions

    // A length above this marks a corrupt stream.
    static constexpr std::uint32_t MaxMessageLength = 0xFFFFFF;

    // Unset numbers of the API; each goes on the wire as an empty field.
    static constexpr double UnsetDouble = std::numeric_limits<double>::max();
    static constexpr std::int32_t UnsetInt = std::numeric_limits<std::int32_t>::max();
    static constexpr std::int64_t UnsetLong = std::numeric_limits<std::int64_t>::max();
    // A read number that carries no value (an empty field, or a decimal the gateway marked unset).
    static constexpr bool IsUnset(double value) noexcept { return value == UnsetDouble; }

    // Ids of the messages this client sends.
    struct Out {
        static constexpr int ReqMktData = 1;
        static constexpr int CancelMktData = 2;
        static constexpr int PlaceOrder = 3;
        static constexpr int CancelOrder = 4;
        static constexpr int ReqAccountUpdates = 6;
        static constexpr int ReqExecutions = 7;
        static constexpr int ReqContractData = 9;
        static constexpr int ReqAllOpenOrders = 16;
        static constexpr int ReqHistoricalData = 20;
        static constexpr int ReqPositions = 61;
        static constexpr int ReqMarketDataType = 59;
        static constexpr int ReqAccountSummary = 62;
        static constexpr int CancelPositions = 64;
        static constexpr int StartApi = 71;
        static constexpr int ReqSecDefOptParams = 78;
        static constexpr int ReqMatchingSymbols = 81;
        static constexpr int ReqPnl = 92;
        static constexpr int CancelPnl = 93;
        static constexpr int ReqHistoricalTicks = 96;
        static constexpr int ReqTickByTickData = 97;
        static constexpr int CancelTickByTickData = 98;
        static constexpr int ReqCurrentTimeInMillis = 105;
    };

    // Ids of the messages this client reads; any other id is skipped whole.
    struct In {
        static constexpr int TickPrice = 1;
        static constexpr int TickSize = 2;
        static constexpr int OrderStatus = 3;
        static constexpr int ErrorMessage = 4;
        static constexpr int OpenOrder = 5;
        static constexpr int AccountValue = 6;
        static constexpr int NextValidId = 9;
        static constexpr int ContractData = 10;
        static constexpr int ExecutionData = 11;
        static constexpr int ManagedAccounts = 15;
        static constexpr int HistoricalData = 17;
        static constexpr int TickOptionComputation = 21;
        static constexpr int ContractDataEnd = 52;
        static constexpr int OpenOrderEnd = 53;
        static constexpr int ExecutionDataEnd = 55;
        static constexpr int Position = 61;
        static constexpr int PositionEnd = 62;
        static constexpr int AccountSummary = 63;
        static constexpr int SecurityDefinitionOptionParameter = 75;
        static constexpr int SecurityDefinitionOptionParameterEnd = 76;
        static constexpr int SymbolSamples = 79;
        static constexpr int Pnl = 94;
        static constexpr int HistoricalTicksLast = 98;
        static constexpr int TickByTick = 99;
        static constexpr int HistoricalDataEnd = 108;
        static constexpr int CurrentTimeInMillis = 109;
    };
};

}  // namespace vc::ibkr
