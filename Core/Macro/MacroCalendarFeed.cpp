/*
 * Fetches the week's events over HTTPS and keeps the raw answer on disk, from which they can be
 * read again later. Download makes its checks before any traffic, then parses and converts the
 * body, and stores it only after both have worked. ReadKept puts the stored text through the same
 * parse, shape test and conversion. Both go through Read, so a date without an offset falls in the
 * same zone by either route.
 */
#include "Core/Macro/MacroCalendarFeed.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Core/Common/AppLog.h"
#include "Core/Common/AtomicFile.h"
#include "Core/Common/JsonFile.h"
#include "Core/Common/DataFolder.h"
#include "Core/Common/Errors.h"
#include "Core/Common/HttpClient.h"
#include "Core/Common/HttpDownloads.h"
#include "Core/Common/JsonDocument.h"
#include "Core/Common/StoredValues.h"
#include "Core/Common/Text.h"
#include "Core/Macro/MacroCalendar.h"

namespace vc::core::macro {

namespace {

using common::AppLog;
using common::Text;

// The static is built on the first call, which the language makes thread-safe, and every later
// call returns the same client.
std::shared_ptr<common::HttpClient> SharedClient() {
    static const std::shared_ptr<common::HttpClient> client = common::MakeHttpClient(
        {.ConnectTimeout = std::chrono::seconds(20),
         .RequestTimeout = std::chrono::seconds(20),
         .DefaultHeaders = {{"User-Agent", std::string(MacroCalendarFeed::UserAgent)},
                            {"Accept", std::string(MacroCalendarFeed::Accept)}}});
    return client;
}

}  // namespace

// Defaults are settled here once, so the other methods use the client and the path without testing
// for missing ones.
MacroCalendarFeed::MacroCalendarFeed(MacroCalendarFeedOptions options) : options_(std::move(options)) {
    if (!options_.Client) options_.Client = SharedClient();
    keptFile_ = options_.KeptFile.empty() ? common::DataFolder::File(KeptFileName) : options_.KeptFile;
}

std::string MacroCalendarFeed::UrlAt(std::string_view address) {
    std::string_view a = Text::Trim(address);
    if (a.empty())
        throw common::ArgumentError(
            "no hay dirección del calendario macro: falta \"macro_calendar_server\" en las preferencias");
    while (a.ends_with('/')) a.remove_suffix(1);
    constexpr std::string_view Scheme = "https://";
    if (a.size() <= Scheme.size() || !Text::EqualsIgnoreCase(a.substr(0, Scheme.size()), Scheme))
        throw common::ArgumentError("la dirección del calendario macro debe empezar por https:// y nombrar un servidor");
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
    // refused as control characters.
    for (const char c : a)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f)
            throw common::ArgumentError("la dirección del calendario macro contiene espacios o caracteres de control");
    return std::string(a) + std::string(Path);
}

std::vector<MacroEvent> MacroCalendarFeed::Read(const common::JsonValue& root, std::size_t* unreadRows) const {
    return MacroCalendar::FromTree(root, options_.Zone ? *options_.Zone : common::TimeZone::Local(), unreadRows);
}

// "[]" counts as a week without events and "[1, {}]" passes on its one object, while "[1, 2]" does
// not.
bool MacroCalendarFeed::IsCalendar(const common::JsonValue& root) {
    if (!root.is_array()) return false;
    if (root.empty()) return true;
    for (const common::JsonValue& row : root)
        if (row.is_object()) return true;
    return false;
}

std::vector<MacroEvent> MacroCalendarFeed::Download(std::stop_token stop) {
    common::HttpDownloads::ThrowIfOffline();
    if (stop.stop_requested()) throw common::OperationCanceledError();
    common::HttpRequest request;
    // The address is asked for on each call; without a function the empty string makes UrlAt
    // throw.
    request.Url = UrlAt(options_.Address ? options_.Address() : std::string());
    request.Headers = {{"User-Agent", std::string(UserAgent)}, {"Accept", std::string(Accept)}};
    request.Timeout = options_.Timeout;
    const std::string body = common::HttpDownloads::ReadText(*options_.Client, request, MaxBodyBytes, stop);
    // Malformed text throws here, ahead of the write below, so the kept file stays as it was.
    const common::JsonValue root = common::JsonDocument::Parse(body);
    std::vector<MacroEvent> events = Read(root);
    // An answer of another shape reads as no events, and never replaces the last good week.
    if (!IsCalendar(root)) {
        AppLog::Warning("El calendario macro descargado no es una lista de eventos; no se guarda");
        return events;
    }
    // The body is stored as received, not as events, so ReadKept can apply its own zone to it. A
    // failed write costs only the copy: the caller still gets the events.
    try {
        common::AtomicFile::WriteText(keptFile_, body);
    } catch (...) {
        AppLog::Warning("No se pudo guardar el calendario macro descargado", std::current_exception());
    }
    return events;
}

std::optional<std::vector<MacroEvent>> MacroCalendarFeed::ReadKept() const {
    std::error_code ec;
    // With the error code this overload does not throw; a path that cannot be examined counts as
    // no kept file.
    if (!std::filesystem::is_regular_file(keptFile_, ec)) return std::nullopt;
    try {
        const common::JsonValue root = common::JsonDocument::Parse(common::AtomicFile::ReadText(keptFile_, common::JsonFile::DefaultMaxBytes));
        // Thrown to reach the handler below, so a wrong shape is put aside just like malformed
        // text.
        if (!IsCalendar(root)) throw common::JsonError("El contenido no tiene la forma esperada");
        std::size_t unreadRows = 0;
        std::vector<MacroEvent> events = Read(root, &unreadRows);
        if (unreadRows > 0)
            common::StoredValues::Tell(
                keptFile_, unreadRows == 1
                               ? std::string("1 entrada del calendario no se pudo leer (no es un objeto, no dice su "
                                             "país o no tiene una fecha válida) y se omite.")
                               : fmt::format("{} entradas del calendario no se pudieron leer (no son un objeto, no "
                                             "dicen su país o no tienen una fecha válida) y se omiten.",
                                             unreadRows));
        return events;
    } catch (...) {
        // The message is taken before the inner try, because in the inner handler
        // current_exception is the failure to move the file, not the reason for moving it.
        const std::string why = common::ExceptionMessage(std::current_exception());
        try {
            const auto aside = common::AtomicFile::KeepCorruptAside(keptFile_);
            AppLog::Warning(fmt::format("El calendario macro guardado no se pudo leer ({}); apartado como {}", why,
                                        aside.filename().string()));
        } catch (...) {
            AppLog::Warning(fmt::format("El calendario macro guardado no se pudo leer ({})", why),
                            std::current_exception());
        }
        return std::nullopt;
    }
}

}  // namespace vc::core::macro
