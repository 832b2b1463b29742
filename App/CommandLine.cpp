/*
 * Turns the argument list into one CommandLine record. Parse is a chain of blocks, each looking
 * for its switch and the values it needs; when either is absent the block is passed over and the
 * next is tried, ending in GUI mode. A malformed value does not undo the choice of mode: it leaves
 * a message in Error, and the first message is kept. Numbers go through ParseInteger and
 * ParseNumber, which must consume the whole text and do not depend on the locale for the digits
 * they convert.
 */
#include "App/CommandLine.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>

#include <fmt/format.h>

namespace vc::app {

namespace {

// Index of the first argument equal to the switch, or -1.
std::ptrdiff_t IndexOf(std::span<const std::string> args, std::string_view name) {
    const auto it = std::find(args.begin(), args.end(), name);
    return it == args.end() ? -1 : it - args.begin();
}

// The argument `offset` places after the switch at `at`, when there is one.
const std::string* ValueAfter(std::span<const std::string> args, std::ptrdiff_t at, std::ptrdiff_t offset) {
    const std::ptrdiff_t i = at + offset;
    // An absent switch arrives as -1, and -1 + 1 would point at argument 0, hence the test on `at`
    // itself. The result points into the caller's arguments and lives only as long as they do.
    return at >= 0 && i < static_cast<std::ptrdiff_t>(args.size()) ? &args[static_cast<std::size_t>(i)] : nullptr;
}

// The range from tab to carriage return also covers line feed, vertical tab and form feed.
bool IsWhiteSpace(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Reads an integer value into `target`; on failure records the error once.
void ReadInteger(CommandLine& line, const std::string& text, std::string_view what, int& target) {
    // On failure the target keeps its earlier value, so callers store the default first.
    if (const auto value = CommandLine::ParseInteger(text)) {
        target = *value;
    } else if (!line.Error) {
        // The message quotes line.Switch, so Parse has to set it before calling this.
        line.Error = fmt::format("El valor \"{}\" de {} tras {} no es un número entero.", text, what, line.Switch);
    }
}

}  // namespace

std::optional<int> CommandLine::ParseInteger(std::string_view text) noexcept {
    while (!text.empty() && IsWhiteSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsWhiteSpace(text.back())) text.remove_suffix(1);
    bool negative = false;
    // The sign is taken off by hand because from_chars does not accept a leading "+".
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Requires a digit right after the sign; otherwise from_chars would read a second minus, as in
    // "--5".
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    // Held in 64 bits because the magnitude of the smallest int does not fit an int: "-2147483648"
    // is read as 2147483648, negated and accepted, while the same digits without the minus are
    // refused.
    long long magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    // Stopping short of the end means trailing characters, so "12x" is refused as a whole.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    const long long value = negative ? -magnitude : magnitude;
    if (value < -2147483648LL || value > 2147483647LL) return std::nullopt;
    return static_cast<int>(value);
}

// Copies the text without its group commas and converts the copy. Group lengths are not checked:
// "1,234.5" gives 1234.5, and "1,5" gives 15, not one and a half.
std::optional<double> CommandLine::ParseNumber(std::string_view text) {
    while (!text.empty() && IsWhiteSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsWhiteSpace(text.back())) text.remove_suffix(1);
    std::string plain;
    bool inWholePart = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A point or an exponent ends the whole part, so a comma after it is an error, as in
        // "1.5,0".
        if (c == '.' || c == 'e' || c == 'E') inWholePart = false;
        if (c == ',') {
            const bool betweenDigits = inWholePart && i > 0 && std::isdigit(static_cast<unsigned char>(text[i - 1])) &&
                                       i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]));
            if (!betweenDigits) return std::nullopt;
            continue;
        }
        plain += c;
    }
    std::string_view rest = plain;
    if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
    // Keeps out words such as a bare "inf" or "nan", which from_chars would take as numbers.
    if (rest.empty() || !(std::isdigit(static_cast<unsigned char>(rest.front())) || rest.front() == '.' || rest.front() == '-'))
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value, std::chars_format::general);
    // Also refuses values too large for a double, such as "1e999".
    if (error != std::errc{} || end != rest.data() + rest.size()) return std::nullopt;
    return value;
}

CommandLine CommandLine::Parse(std::span<const std::string> args) {
    CommandLine line;

    // ValueAfter returns null both for a missing switch and for a missing value, so one test
    // covers the two. The value is taken as it stands, even if it looks like another switch.
    if (const auto at = IndexOf(args, "--render-png"); const auto* file = ValueAfter(args, at, 1)) {
        line.Mode = CommandMode::RenderPng;
        line.Switch = "--render-png";
        line.File = *file;
        return line;
    }
    if (const auto at = IndexOf(args, "--ibkr-probe"); const auto* file = ValueAfter(args, at, 1)) {
        line.Mode = CommandMode::IbkrProbe;
        line.Switch = "--ibkr-probe";
        line.File = *file;
        const auto* host = ValueAfter(args, at, 2);
        line.Host = host ? *host : std::string(DefaultGatewayHost);
        line.Port = DefaultGatewayPort;
        // The port is positional, so it can only be given together with a host.
        if (const auto* port = ValueAfter(args, at, 3)) ReadInteger(line, *port, "puerto", line.Port);
        return line;
    }
    if (const auto at = IndexOf(args, "--ibkr-backfill-probe"); const auto* file = ValueAfter(args, at, 1)) {
        line.Mode = CommandMode::IbkrBackfillProbe;
        line.Switch = "--ibkr-backfill-probe";
        line.File = *file;
        line.Host = DefaultGatewayHost;
        line.Port = DefaultGatewayPort;
        line.Minutes = DefaultBackfillMinutes;
        if (const auto* minutes = ValueAfter(args, at, 2)) ReadInteger(line, *minutes, "minutos", line.Minutes);
        return line;
    }
    if (const auto at = IndexOf(args, "--ibkr-engine-probe"); const auto* file = ValueAfter(args, at, 1)) {
        line.Mode = CommandMode::IbkrEngineProbe;
        line.Switch = "--ibkr-engine-probe";
        line.File = *file;
        line.Host = DefaultGatewayHost;
        line.Port = DefaultGatewayPort;
        return line;
    }
    // The third value being present implies the first two, which is why they are dereferenced
    // below without a test.
    if (const auto at = IndexOf(args, "--crt-backtest"); ValueAfter(args, at, 3)) {
        line.Mode = CommandMode::CrtBacktest;
        line.Switch = "--crt-backtest";
        line.Symbol = *ValueAfter(args, at, 1);
        line.TimeframeCode = *ValueAfter(args, at, 2);
        ReadInteger(line, *ValueAfter(args, at, 3), "velas", line.Bars);
        return line;
    }
    if (const auto at = IndexOf(args, "--measure"); ValueAfter(args, at, 3)) {
        line.Mode = CommandMode::Measure;
        line.Switch = "--measure";
        // A colon anywhere selects the list of charts; without one the text is a plain count of
        // windows.
        if (const std::string& windows = *ValueAfter(args, at, 1); windows.find(':') != std::string::npos) {
            std::size_t from = 0;
            // With "ES:M5,NQ:M1" (11 characters) the pieces start at 0 and 6, and `from` then
            // becomes 12 and ends the loop. Allowing `from` to equal the size makes a trailing
            // comma yield an empty piece, which is reported as malformed.
            while (from <= windows.size()) {
                const std::size_t comma = std::min(windows.find(',', from), windows.size());
                const std::string chart = windows.substr(from, comma - from);
                const std::size_t colon = chart.find(':');
                if (colon == std::string::npos || colon == 0 || colon + 1 == chart.size()) {
                    if (!line.Error)
                        line.Error = fmt::format("La ventana \"{}\" tras --measure no tiene la forma símbolo:marco (ES:M5).", chart);
                } else {
                    line.Charts.emplace_back(chart.substr(0, colon), chart.substr(colon + 1));
                }
                from = comma + 1;
            }
            line.Windows = static_cast<int>(line.Charts.size());
        } else {
            ReadInteger(line, windows, "ventanas", line.Windows);
        }
        const std::string& seconds = *ValueAfter(args, at, 2);
        if (const auto value = ParseNumber(seconds)) line.Seconds = *value;
        else if (!line.Error) line.Error = fmt::format("El valor \"{}\" de segundos tras --measure no es un número.", seconds);
        line.File = *ValueAfter(args, at, 3);
        if (!line.Error && line.Windows < 1)
            line.Error = fmt::format("--measure necesita al menos una ventana (se pidió {}).", line.Windows);
        // Written as a negation so that NaN, which compares false with everything, is refused too.
        if (!line.Error && !(line.Seconds > 0))
            line.Error = fmt::format("--measure necesita un tiempo de medida positivo (se pidió {}).", seconds);
        // Searched for in the whole argument list, before or after --measure, but only once that
        // mode has been chosen. Without it TradesPerSecond stays 0.
        if (const auto* rate = ValueAfter(args, IndexOf(args, "--measure-rate"), 1)) {
            const auto value = ParseNumber(*rate);
            if (value && *value > 0) line.TradesPerSecond = *value;
            else if (!line.Error)
                line.Error = fmt::format("--measure-rate necesita un número positivo de operaciones por segundo (se pidió \"{}\").", *rate);
        }
        return line;
    }
    // Switches are compared whole, so the --measure block above does not catch this one.
    if (const auto at = IndexOf(args, "--measure-start"); ValueAfter(args, at, 2)) {
        line.Mode = CommandMode::MeasureStart;
        line.Switch = "--measure-start";
        const std::string& seconds = *ValueAfter(args, at, 1);
        if (const auto value = ParseNumber(seconds)) line.Seconds = *value;
        else line.Error = fmt::format("El valor \"{}\" de segundos tras --measure-start no es un número.", seconds);
        line.File = *ValueAfter(args, at, 2);
        if (!line.Error && !(line.Seconds > 0))
            line.Error = fmt::format("--measure-start necesita un tiempo de medida positivo (se pidió {}).", seconds);
        return line;
    }
    // Reached when no switch had all its values; the defaults then stand, with GUI mode and an
    // empty Switch.
    return line;
}

}  // namespace vc::app
