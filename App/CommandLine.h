#pragma once
// The headless modes of the command line: which switch applies and the values it takes.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Ibkr/TwsConnectionSettings.h"

namespace vc::app {

enum class CommandMode {
    Gui,                // no switch applies: the desktop program starts
    RenderPng,          // "--render-png" output file
    IbkrProbe,          // "--ibkr-probe" report file [host] [port]
    IbkrBackfillProbe,  // "--ibkr-backfill-probe" report file [minutes]
    IbkrEngineProbe,    // "--ibkr-engine-probe" report file
    CrtBacktest,        // "--crt-backtest" symbol timeframe-code integer
    Measure,            // "--measure" windows seconds report-file: the desktop program, measured; windows
                        // is a count or charts as "ES:M5,NQ:M1"
    MeasureStart,       // "--measure-start" seconds report-file: the normal start-up, measured
};

struct CommandLine {
    // The probes' gateway when none is given: the same default host as the connection service.
    static constexpr std::string_view DefaultGatewayHost = ibkr::TwsConnectionSettings::DefaultHost;
    static constexpr int DefaultGatewayPort = 4001;
    static constexpr int DefaultBackfillMinutes = 15;

    CommandMode Mode = CommandMode::Gui;
    std::string Switch;  // the switch as written, empty in GUI mode
    std::string File;    // the output picture or the report file
    std::string Host;
    int Port = 0;
    int Minutes = 0;
    std::string Symbol;
    std::string TimeframeCode;
    int Bars = 0;  // the integer of "--crt-backtest"
    int Windows = 0;      // "--measure"
    std::vector<std::pair<std::string, std::string>> Charts;  // "--measure" symbol and timeframe code of each window, when given
    double TradesPerSecond = 0;  // "--measure-rate" after "--measure": trades a second of the simulated market
    double Seconds = 0;   // "--measure", "--measure-start"
    // Set when a value that must be a decimal integer is not one; the mode must not run.
    std::optional<std::string> Error;

    // Switches match whole arguments exactly; only the first occurrence of each counts; they are
    // tried in a fixed order and the first one that has its values wins. The arguments do not
    // include the program's own name.
    static CommandLine Parse(std::span<const std::string> args);

    // A decimal 32-bit integer with an optional sign and white space around it.
    static std::optional<int> ParseInteger(std::string_view text) noexcept;
    // A decimal number, "." as the decimal point, with an optional sign, exponent, "," group
    // separators in its whole part and white space around it.
    static std::optional<double> ParseNumber(std::string_view text);
};

}  // namespace vc::app
